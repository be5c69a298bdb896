#pragma once

#include "sim/ChipSetup.h"
#include "sim/VirtualBus.h"

#include <QCommandLineParser>

#include <chrono>
#include <string>

// The simulator options of strizh-demo, named as strizh-cli's:
//   --simulate-config low=0xE4[,high=0xD9][,ext=0xFF]   (8051: 0x1E) the chips' configuration bytes
//   --simulate-board-clock none|FREQUENCY             the chips sit on a board with that clock, or none
//   --simulate-latency MS                              a real wait added to every USB transfer
namespace strizh::app {

struct DemoSimulator {
    sim::ChipSetup chips;
    std::chrono::milliseconds latency{0};

    // Adds the options to the parser.
    static void AddOptions(QCommandLineParser& parser);
    // Reads them for a chip of that family; false with a Russian `error` for a value it cannot use.
    [[nodiscard]] bool read(const QCommandLineParser& parser, bool mcs51, std::string& error);
    // The adapter as the options set it up: its latency on the bus, its chips on the board.
    void setUp(sim::VirtualBus& bus, sim::SimAdapter& adapter) const;
    // A chip just put into the socket.
    void setUp(sim::SimChip& chip) const { chips.applyTo(chip); }
};

} // namespace strizh::app
