#pragma once

#include "link/UsbApi.h"
#include "sim/VirtualBus.h"

namespace strizh::cli {

// The adapter of --simulate: a virtual bus with the simulated adapter and a factory-fresh chip in
// its socket. In production mode it also plays the operator: every wait of the line takes the chip
// out or puts a fresh one in, so the line can be watched running without hardware.
class SimulatedLine {
  public:
    explicit SimulatedLine(int chipIndex);
    SimulatedLine(const SimulatedLine&) = delete;
    SimulatedLine& operator=(const SimulatedLine&) = delete;

    [[nodiscard]] link::UsbApi& usb() { return bus_; }
    [[nodiscard]] sim::SimAdapter& adapter() { return adapter_; }

    // One move of the operator's hand: an occupied socket is emptied, an empty one gets a new chip.
    void operatorStep();

  private:
    sim::VirtualBus bus_;
    sim::SimAdapter& adapter_;
    int chipIndex_;
};

} // namespace strizh::cli
