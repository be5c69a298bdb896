#pragma once

#include "link/UsbApi.h"
#include "sim/VirtualBus.h"

#include <chrono>

namespace strizh::cli {

// The adapter of --simulate: a virtual bus with the simulated adapter and a factory-fresh chip in
// its socket. In production mode it also plays the operator: every wait of the line takes the chip
// out or puts a fresh one in, so the line can be watched running without hardware.
class SimulatedLine {
  public:
    // `latency`: the time each USB transfer takes; `faultyEvery`: every n-th chip brought to the
    // socket is write-protected (lock byte 0xFC), so the line sees failures too; 0 for none.
    explicit SimulatedLine(int chipIndex, std::chrono::microseconds latency = {}, int faultyEvery = 0);
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    [[nodiscard]] link::UsbApi& usb() { return bus_; }
    [[nodiscard]] sim::SimAdapter& adapter() { return adapter_; }

    // One move of the operator's hand: an occupied socket is emptied, an empty one gets a new chip.
    void operatorStep();

  private:
    void bringChip();

    sim::VirtualBus bus_;
    sim::SimAdapter& adapter_;
    int chipIndex_;
    int faultyEvery_;
    int chipsBrought_ = 0;
};

} // namespace strizh::cli
