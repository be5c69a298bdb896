#pragma once

#include "sim/SimAdapter.h"

#include <stdexcept>

namespace strizh::testing {

// Gives the chip in the adapter's socket a clock of exactly `megahertz` (1, 2, 4 or 8), for a test
// that runs the ISP clock faster than a factory chip (internal RC at 1 MHz) follows: an AVR chip
// runs from its internal RC oscillator at that frequency, exactly nominal; an 8051 chip, which
// always runs from XTAL1, sits on a board with such a clock. It takes effect at once.
inline void SetChipClock(sim::SimAdapter& adapter, int megahertz) {
    sim::SimChip& chip = adapter.chip();
    if (chip.silicon().isMcs51()) {
        adapter.putOnBoard(static_cast<std::uint32_t>(megahertz) * 1'000'000);
        return;
    }
    int clockSelect = 0;
    switch (megahertz) {
    case 1:
        clockSelect = 1;
        break;
    case 2:
        clockSelect = 2;
        break;
    case 4:
        clockSelect = 3;
        break;
    case 8:
        clockSelect = 4;
        break;
    default:
        throw std::invalid_argument("an internal RC oscillator runs at 1, 2, 4 or 8 MHz");
    }
    const auto low = chip.configByte(sim::ConfigByte::Low);
    chip.setConfigByte(sim::ConfigByte::Low, static_cast<std::uint8_t>((low & 0xF0) | clockSelect));
    chip.setRcDeviation(0);
}

} // namespace strizh::testing
