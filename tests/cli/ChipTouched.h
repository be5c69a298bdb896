#pragma once

#include "sim/VirtualBus.h"

namespace strizh::clitest {

// True when a programming enable went out: a chip was worked on, not only the adapter found and
// set up for the chip.
inline bool ChipTouched(const sim::VirtualBus& bus) {
    for (const link::CommandPacket& packet : bus.writes()) {
        if (packet[0] == 0xAC && packet[1] == 0x53) {
            return true;
        }
    }
    return false;
}

} // namespace strizh::clitest
