// strizh: the programmer on the real USB adapter. Its one option, --adapter ID, chooses the
// adapter when several are plugged in.
#include "app/Program.h"
#include "app/ProgramOptions.h"
#include "link/SystemUsb.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    // The toolkit has taken its own options (-platform, ...) out of argc and argv by now.
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const strizh::app::ProgramOptions options = strizh::app::ParseProgramOptions(arguments);
    if (!options.error.empty()) {
        std::fprintf(stderr, "strizh: %s\n", options.error.c_str());
        return 2;
    }
    strizh::link::SystemUsb usb;
    return strizh::app::RunProgram(usb, options.adapter);
}
