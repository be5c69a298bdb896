// Applying a chip setup to the simulator's adapters and chips, apart from reading it from its text:
// the command lines read the text without linking the simulated adapter.
#include "sim/ChipSetup.h"

namespace strizh::sim {

void ChipSetup::applyTo(SimAdapter& adapter) const {
    if (boardClockHz) {
        adapter.putOnBoard(*boardClockHz);
    }
}

void ChipSetup::applyTo(SimChip& chip) const {
    if (low) {
        chip.setConfigByte(ConfigByte::Low, *low);
    }
    if (high) {
        chip.setConfigByte(ConfigByte::High, *high);
    }
    if (extended) {
        chip.setConfigByte(ConfigByte::Extended, *extended);
    }
}

} // namespace strizh::sim
