#include "app/JobStationEngine.h"

#include "app/ProductionTexts.h"
#include "app/ProductionWindow.h"
#include "app/QtText.h"
#include "app/ToolkitLanguage.h"
#include "line/RunExit.h"

#include <QCoreApplication>
#include <QMessageBox>

namespace strizh::app {

int JobStationEngine::run(const std::function<line::LineEvents&(std::size_t)>& eventsFor) {
    refusal_.clear();
    // A refusal before the first chip (a journal that cannot be written, a database that cannot be
    // used) is every tile's trouble: nothing runs on any of them. Its first line is the reason.
    std::string first;
    const int code = station_.run(eventsFor, [this, &eventsFor, &first](const std::string& text) {
        if (first.empty()) {
            first = text;
        }
        for (std::size_t slot = 0; slot < station_.adapters().size(); ++slot) {
            eventsFor(slot).trouble(text);
        }
    });
    if (code == line::kExitUsage) {
        refusal_ = first.empty() ? std::string("записи станции не открылись") : first;
    }
    return code;
}

int RunStationProgram(line::JobStation* station, const std::string& error, const StationWindowChoices& choices) {
    if (QCoreApplication::instance() != nullptr) {
        SpeakRussian(*QCoreApplication::instance());
    }
    if (station == nullptr) {
        QMessageBox::critical(nullptr, kStationBoxTitle, JobRefusalText(error));
        return 2;
    }
    JobStationEngine engine(*station);
    // The window ends with 0 like the programmer's, whatever its chips did: the journal, the
    // database and the tiles tell that; only a job that cannot run ends otherwise.
    (void)RunProductionWindow(engine, choices);
    return engine.refusal().empty() ? 0 : 2;
}

} // namespace strizh::app
