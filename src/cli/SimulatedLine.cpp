#include "cli/SimulatedLine.h"

namespace strizh::cli {

SimulatedLine::SimulatedLine(int chipIndex) : adapter_(bus_.attachAdapter()), chipIndex_(chipIndex) {
    adapter_.insertChip(chipIndex_);
    bus_.setRecording(false); // nobody reads the transcript here; a long line must not grow it
}

void SimulatedLine::operatorStep() {
    if (adapter_.hasChip()) {
        adapter_.removeChip();
    } else {
        adapter_.insertChip(chipIndex_);
    }
}

} // namespace strizh::cli
