#include "app/JobStationEngine.h"

#include "app/ProductionWindow.h"
#include "app/QtText.h"
#include "app/ToolkitLanguage.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace strizh::app {

int JobStationEngine::run(const std::function<line::LineEvents&(std::size_t)>& eventsFor) {
    // A refusal before the first chip (a journal that cannot be written, a database that cannot be
    // used) is every tile's trouble: nothing runs on any of them.
    return station_.run(eventsFor, [this, &eventsFor](const std::string& text) {
        for (std::size_t slot = 0; slot < station_.adapters().size(); ++slot) {
            eventsFor(slot).trouble(text);
        }
    });
}

int RunStationProgram(line::JobStation* station, const std::string& error) {
    if (QCoreApplication::instance() != nullptr) {
        SpeakRussian(*QCoreApplication::instance());
    }
    if (station == nullptr) {
        QMessageBox::critical(nullptr, QStringLiteral("СТРИЖ — производство"),
                              QStringLiteral("Задание не открыть: ") + ToQString(error));
        return 2;
    }
    JobStationEngine engine(*station);
    // The window ends with 0 like the programmer's, whatever its chips did: the journal, the
    // database and the tiles tell that; only a job that cannot run ends otherwise.
    (void)RunProductionWindow(engine);
    return 0;
}

} // namespace strizh::app
