#include "app/Program.h"

#include "app/Windows.h"

#include <QApplication>
#include <QMessageBox>

#include <exception>

namespace strizh::app {

int RunProgram(link::UsbApi& usb, const std::string& adapter) {
    try {
        ProgramWindows windows(usb, nullptr, adapter);
        windows.form1.show();
        QApplication::exec();
    } catch (const std::exception& error) {
        // An error that escapes the construction of a window ends the program.
        QMessageBox::critical(nullptr, QStringLiteral("Ошибка"), QString::fromUtf8(error.what()));
    }
    return 0;
}

} // namespace strizh::app
