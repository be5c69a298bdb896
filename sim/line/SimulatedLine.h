#pragma once

#include "link/UsbApi.h"
#include "sim/ChipSetup.h"
#include "sim/VirtualBus.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace strizh::sim {

struct SimulatedLineSettings {
    int chipIndex = 0;
    int adapters = 1;                    // --simulate-adapters
    std::chrono::microseconds latency{}; // a real wait added to each USB transfer
    // Every n-th chip brought to a socket is faulty, so the line sees failures too: write-protected
    // (lock byte 0xFC), and its Flash byte 0 survives every erase; 0 for none.
    int faultyEvery = 0;
    // Every n-th chip brought holds an old program in the last kilobyte of its Flash, and its erase
    // does not take; 0 for none.
    int eraseFailsEvery = 0;
    // The adapters wait their time out in real time; otherwise their clocks are virtual, so a
    // rehearsal of a long job takes no longer than the host's work, and the time it would take
    // on silicon is still known.
    bool realTime = false;
    sim::ChipSetup chips; // how every chip brought comes
    // The dice of the simulated chips (RC deviation, marginal bytes): adapter k (from 0) draws from
    // seed + k, so a population can be run again; none: from its place on the bus, 1 + k, as the
    // virtual bus seeds it.
    std::optional<std::uint64_t> seed;
};

// The adapters of --simulate: a virtual bus with simulated adapters, each with a fresh chip in its
// socket. In production mode it also plays the operator at every socket: each wait of an
// adapter's line takes its chip out or puts a fresh one in, so the line can be watched running
// without hardware.
class SimulatedLine {
  public:
    explicit SimulatedLine(const SimulatedLineSettings& settings);
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    [[nodiscard]] link::UsbApi& usb() { return bus_; }
    [[nodiscard]] sim::VirtualBus& bus() { return bus_; }
    [[nodiscard]] sim::SimAdapter& adapter(std::size_t position = 0) { return *adapters_.at(position); }

    // One move of the operator's hand at the socket of the adapter with that identity (or, for an
    // unknown one, of the first): an occupied socket is emptied, an empty one gets a new chip.
    // Each adapter's hand is moved only by the thread that drives the adapter.
    void operatorStep(const std::string& adapterIdentity);
    // The time on the clock of the adapter with that identity (of the first, for an unknown one);
    // read only by the thread that drives the adapter.
    [[nodiscard]] std::chrono::microseconds adapterTime(const std::string& adapterIdentity);

  private:
    void bringChip(sim::SimAdapter& adapter);
    [[nodiscard]] std::size_t positionOf(const std::string& adapterIdentity) const;

    sim::VirtualBus bus_;
    std::vector<sim::SimAdapter*> adapters_;
    std::vector<std::string> identities_; // "BUS:DEVICE" of each, as the list names them
    SimulatedLineSettings settings_;
    std::atomic<int> chipsBrought_{0}; // over every socket: the hands move on several threads
};

} // namespace strizh::sim
