#pragma once

#include "app/StationWindowOptions.h"
#include "app/WindowCommandLine.h"
#include "sim/ChipSetup.h"

#include <chrono>

#include <string>
#include <vector>

namespace strizh::app {

// The options of the training window, strizh-demo: what the simulated bus holds when the window
// starts, and the adapter it uses; or, with --job, the production window and its simulated
// operator. Each option is one rule in DemoOptions.cpp, which --help
// and the parser both read.
struct DemoOptions : CommandLineRequest {
    int chip = 0;             // catalogue position of the chip in each socket
    bool emptySocket = false; // adapters without a chip
    bool noAdapter = false;   // nothing on the bus
    int adapters = 1;         // adapters on the bus: 001:001, 001:002, ...
    std::string adapter;      // the adapter the window uses; empty: the first found
    // The simulator's own, named as strizh-cli's: how every chip comes (its configuration bytes,
    // a board with its own clock or none), and a real wait added to every USB transfer.
    sim::ChipSetup simulated;
    std::string simulatedConfig; // --simulate-config as given; read once the chip is known
    std::chrono::milliseconds latency{0};
    // The production window for this job file in place of the programmer's, on `adapters`
    // simulated adapters. A simulated operator brings the chips: every `faultyEvery`-th one
    // faulty (0: none), each after `swapTime` from the end of the chip before it.
    std::string job;
    int faultyEvery = 0;
    std::chrono::milliseconds swapTime{1500};
    StationWindowChoices station; // --new-lot, --quiet, --full-screen: only with --job
};

// `arguments` without the program's name; the toolkit's own options are left for it.
[[nodiscard]] DemoOptions ParseDemoOptions(const std::vector<std::string>& arguments);

// What strizh-demo --help prints.
[[nodiscard]] std::string DemoHelpText();

} // namespace strizh::app
