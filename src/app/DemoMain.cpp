// strizh-demo: the programmer's window on the virtual bus, with simulated adapters and a chip in
// each socket attached before the window is built. Its options (DemoOptions) belong to the demo
// alone; strizh-demo --help lists them.
#include "app/DemoOptions.h"
#include "app/Program.h"
#include "sim/VirtualBus.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Read before the toolkit starts, as strizh does.
    const strizh::app::DemoOptions options =
        strizh::app::ParseDemoOptions(strizh::app::ArgumentsOf(argc, argv));
    if (const std::optional<int> exitCode =
            strizh::app::AnswerWithoutWindow("strizh-demo", options, strizh::app::DemoHelpText())) {
        return *exitCode;
    }
    QApplication application(argc, argv);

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
