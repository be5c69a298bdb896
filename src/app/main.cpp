// strizh: the programmer on the real USB adapter. --adapter ID chooses the adapter when several
// are plugged in; --job FILE opens the production window for a job instead.
#include "app/JobStationEngine.h"
#include "app/Program.h"
#include "app/ToolkitStart.h"
#include "app/ProgramOptions.h"
#include "link/SystemUsb.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Read before the toolkit starts, so that --help, --version and a wrong word are answered
    // without a display, and a missing display gets our line instead of the toolkit's abort.
    const strizh::app::ProgramOptions options =
        strizh::app::ParseProgramOptions(strizh::app::ArgumentsOf(argc, argv));
    if (const std::optional<int> exitCode =
            strizh::app::AnswerWithoutWindow("strizh", options, strizh::app::ProgramHelpText())) {
        return *exitCode;
    }
    const std::unique_ptr<QApplication> application =
        strizh::app::StartToolkit(argc, argv, "strizh", options);
    strizh::link::SystemUsb usb;
    if (!options.job.empty()) {
        std::string error;
        strizh::line::LineEnvironment environment;
        environment.stationRenameAdvice = strizh::app::kWindowStationRenameAdvice;
        strizh::line::StationChoices choices;
        choices.adapters = options.adapters;
        choices.newLot = options.station.newLot;
        const std::unique_ptr<strizh::line::JobStation> station =
            strizh::line::JobStation::Open(options.job, choices, usb, environment, error);
        return strizh::app::RunStationProgram(station.get(), error, options.station);
    }
    return strizh::app::RunProgram(usb, options.adapter);
}
