// strizh-cli: the programmer from the command line, on the adapter over USB or, with --simulate,
// on the simulated adapter.
#include "cli/CliPlan.h"
#include "cli/CliRun.h"
#include "sim/line/SimulatedLine.h"
#include "link/SystemUsb.h"

#include <atomic>
#include <csignal>
#include <iostream>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

// Set by SIGINT or SIGTERM once production mode has begun; the only state a signal handler may
// touch. Lock-free, so the handler may set it and every adapter's thread read it.
std::atomic<bool> gStopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int) {
    gStopRequested.store(true);
}

// The first interrupt asks the line to stop after the chip in hand; the handler then steps aside,
// so a second one ends the program at once.
void CatchInterrupt() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    using namespace strizh;
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    std::unique_ptr<sim::SimulatedLine> simulated;
    std::unique_ptr<link::SystemUsb> systemUsb;

    cli::CliEnvironment environment;
    environment.out = &std::cout;
    environment.err = &std::cerr;
    environment.errIsTerminal = ::isatty(STDERR_FILENO) == 1;
    environment.usb = [&](const cli::CliPlan& plan) -> link::UsbApi& {
        if (plan.simulate) {
            simulated = std::make_unique<sim::SimulatedLine>(cli::SimulatedLineSettingsOf(plan));
            return simulated->usb();
        }
        systemUsb = std::make_unique<link::SystemUsb>();
        return *systemUsb;
    };
    environment.chipTime = [&](const std::string& adapter) -> std::optional<std::chrono::microseconds> {
        if (!simulated) {
            return std::nullopt;
        }
        return simulated->adapterTime(adapter);
    };
    environment.stopRequested = [] { return gStopRequested.load(); };
    environment.catchInterrupt = CatchInterrupt;
    environment.sleep = [&](std::chrono::milliseconds interval, const std::string& adapter) {
        if (simulated) {
            simulated->operatorStep(adapter);
        }
        // In short slices, so that a stop request is seen soon.
        const auto until = std::chrono::steady_clock::now() + interval;
        while (!gStopRequested.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    return cli::RunCli(arguments, environment);
}
