#pragma once

#include "chips/ChipFamily.h"
#include "link/AdapterLink.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace strizh::sim {

// Something the adapter was sent that is outside its protocol.
struct ProtocolViolation {
    std::vector<std::uint8_t> packet; // the bytes written (none for a read)
    std::string rule;                 // the rule it broke
    bool operator==(const ProtocolViolation&) const = default;
};

// The rule a command packet (not a page-load data packet) breaks, or none: an unknown command,
// a clock code outside the two clock tables, or a byte that the command's layout leaves 0x00
// but that is not. The EEPROM write's layout depends on the core mode.
[[nodiscard]] std::optional<std::string> BrokenCommandRule(const link::CommandPacket& packet,
                                                           chips::ChipFamily coreMode);

// "unknown command: 12 34" and the packet as hex, for failure messages.
[[nodiscard]] std::string Describe(const ProtocolViolation& violation);

} // namespace strizh::sim
