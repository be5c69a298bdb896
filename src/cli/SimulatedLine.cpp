#include "cli/SimulatedLine.h"

#include "sim/SimChip.h"

namespace strizh::cli {

SimulatedLine::SimulatedLine(int chipIndex, std::chrono::microseconds latency, int faultyEvery)
    : adapter_(bus_.attachAdapter()), chipIndex_(chipIndex), faultyEvery_(faultyEvery) {
    bringChip();
    bus_.setRecording(false); // nobody reads the transcript here; a long line must not grow it
    bus_.setTransferLatency(latency);
}

void SimulatedLine::bringChip() {
    sim::SimChip& chip = adapter_.insertChip(chipIndex_);
    ++chipsBrought_;
    if (faultyEvery_ > 0 && chipsBrought_ % faultyEvery_ == 0) {
        chip.setLockByte(0xFC);
    }
}

void SimulatedLine::operatorStep() {
    if (adapter_.hasChip()) {
        adapter_.removeChip();
    } else {
        bringChip();
    }
}

} // namespace strizh::cli
