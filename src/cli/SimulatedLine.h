#pragma once

#include "link/UsbApi.h"
#include "sim/VirtualBus.h"

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

namespace strizh::cli {

// The adapters of --simulate: a virtual bus with `adapters` simulated adapters (--simulate-adapters),
// each with a factory-fresh chip in its socket. In production mode it also plays the operator at
// every socket: each wait of an adapter's line takes its chip out or puts a fresh one in, so the line
// can be watched running without hardware.
class SimulatedLine {
  public:
    // `latency`: the time each USB transfer takes; `faultyEvery`: every n-th chip brought to a
    // socket is write-protected (lock byte 0xFC), so the line sees failures too; 0 for none.
    explicit SimulatedLine(int chipIndex, int adapters = 1, std::chrono::microseconds latency = {},
                           int faultyEvery = 0);
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    [[nodiscard]] link::UsbApi& usb() { return bus_; }
    [[nodiscard]] sim::VirtualBus& bus() { return bus_; }
    [[nodiscard]] sim::SimAdapter& adapter(std::size_t position = 0) { return *adapters_.at(position); }

    // One move of the operator's hand at the socket of the adapter with that identity (or, for an
    // unknown one, of the first): an occupied socket is emptied, an empty one gets a new chip.
    // Each adapter's hand is moved only by the thread that drives the adapter.
    void operatorStep(const std::string& adapterIdentity);

  private:
    void bringChip(sim::SimAdapter& adapter);

    sim::VirtualBus bus_;
    std::vector<sim::SimAdapter*> adapters_;
    std::vector<std::string> identities_; // "BUS:DEVICE" of each, as the list names them
    int chipIndex_;
    int faultyEvery_;
    std::atomic<int> chipsBrought_{0}; // over every socket: the hands move on several threads
};

} // namespace strizh::cli
