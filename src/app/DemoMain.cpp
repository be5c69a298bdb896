// strizh-demo: the programmer's window on the virtual bus, with simulated adapters and a chip in
// each socket attached before the window is built; or, with --job, the production window on
// simulated adapters with a simulated operator at every socket. Its options (DemoOptions) belong to
// the demo alone; strizh-demo --help lists them.
#include "app/DemoOptions.h"
#include "app/JobStationEngine.h"
#include "app/Program.h"
#include "app/ToolkitStart.h"
#include "line/NamesAndValues.h"
#include "line/JobFile.h"
#include "sim/line/SimulatedLine.h"
#include "sim/VirtualBus.h"

#include <QApplication>

#include <algorithm>

namespace {

using namespace strizh;

// The shortest wait between two polls of a socket: an operator who swaps at once still leaves the
// adapter's thread a breath.
constexpr std::chrono::milliseconds kShortestPoll{10};

// The production window on `options.adapters` simulated adapters. Each chip is the job's; the
// operator's hand takes a finished chip out half the swap time after its end, and puts the next in
// after the other half.
int RunDemoStation(const app::DemoOptions& options) {
    sim::SimulatedLineSettings settings;
    const line::JobRead read = line::ReadJobFile(options.job);
    const std::optional<int> chip = read.job ? line::FindChip(read.job->chip) : std::nullopt;
    settings.chipIndex = chip.value_or(0);
    settings.adapters = options.adapters;
    settings.latency = options.latency;
    settings.faultyEvery = options.faultyEvery;
    settings.realTime = true; // an operator waits as long as with a real adapter
    settings.chips = options.simulated;
    if (chip && !options.simulatedConfig.empty()) {
        settings.chips = {};
        std::string error;
        if (!sim::ParseSimulatedConfig(options.simulatedConfig, chips::chipAt(*chip).isMcs51(),
                                       settings.chips, error)) {
            return app::RunStationProgram(nullptr, "--simulate-config " + error, options.station);
        }
        settings.chips.boardClockHz = options.simulated.boardClockHz;
    }
    sim::SimulatedLine simulated(settings);
    line::LineEnvironment environment;
    environment.stationRenameAdvice = app::kWindowStationRenameAdvice;
    environment.pollInterval = std::max(kShortestPoll, std::chrono::milliseconds(options.swapTime / 2));
    environment.chipTime = [&simulated](const std::string& adapter) {
        return simulated.adapterTime(adapter);
    };
    std::string error;
    line::StationChoices choices;
    choices.newLot = options.station.newLot;
    const std::unique_ptr<line::JobStation> station =
        line::JobStation::Open(options.job, choices, simulated.usb(), environment, error);
    if (station) {
        station->setAfterWait([&simulated](const std::string& adapter) { simulated.operatorStep(adapter); });
    }
    return app::RunStationProgram(station.get(), error, options.station);
}

} // namespace

int main(int argc, char** argv) {
    // Read before the toolkit starts, as strizh does.
    const strizh::app::DemoOptions options =
        strizh::app::ParseDemoOptions(strizh::app::ArgumentsOf(argc, argv));
    if (const std::optional<int> exitCode =
            strizh::app::AnswerWithoutWindow("strizh-demo", options, strizh::app::DemoHelpText())) {
        return *exitCode;
    }
    const std::unique_ptr<QApplication> application =
        strizh::app::StartToolkit(argc, argv, "strizh-demo", options);
    if (!options.job.empty()) {
        return RunDemoStation(options);
    }

    strizh::sim::VirtualBus bus;
    bus.setTransferLatency(options.latency);
    for (int i = 0; i < options.adapters && !options.noAdapter; ++i) {
        strizh::sim::SimAdapter& adapter = bus.attachAdapter();
        // An operator waits as long as with a real adapter.
        adapter.clock().setMode(strizh::sim::ClockMode::Real);
        options.simulated.applyTo(adapter);
        if (!options.emptySocket) {
            options.simulated.applyTo(adapter.insertChip(options.chip));
        }
    }
    return strizh::app::RunProgram(bus, options.adapter);
}
