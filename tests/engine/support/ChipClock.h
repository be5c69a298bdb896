#pragma once

#include "sim/SimAdapter.h"

namespace strizh::testing {

// Gives the chip in the adapter's socket a clock of exactly `megahertz`, for a test that runs the
// ISP clock faster than a factory chip (internal RC at 1 MHz) follows. An AVR chip runs from its
// internal RC oscillator at 1, 2, 4 or 8 MHz, exactly nominal, and from a crystal on a board with
// such a clock at any other frequency (16 MHz follows ISP 2 MHz exactly); an 8051 chip, which
// always runs from XTAL1, sits on a board with such a clock. It takes effect at once.
inline void SetChipClock(sim::SimAdapter& adapter, int megahertz) {
    sim::SimChip& chip = adapter.chip();
    const auto hertz = static_cast<std::uint32_t>(megahertz) * 1'000'000;
    if (chip.silicon().isMcs51()) {
        adapter.putOnBoard(hertz);
        return;
    }
    int clockSelect = 0x0F; // a 3-8 MHz crystal, from XTAL1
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
        adapter.putOnBoard(hertz);
    }
    const auto low = chip.configByte(sim::ConfigByte::Low);
    chip.setConfigByte(sim::ConfigByte::Low, static_cast<std::uint8_t>((low & 0xF0) | clockSelect));
    chip.setRcDeviation(0);
}

} // namespace strizh::testing
