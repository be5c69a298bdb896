// strizh: the programmer on the real USB adapter. It takes no options.
#include "app/Program.h"
#include "link/SystemUsb.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    strizh::link::SystemUsb usb;
    return strizh::app::RunProgram(usb);
}
