/*
 * Checks a command packet against the protocol and words the result. LayoutOf matches the leading
 * bytes to a layout, or to none for an unknown command, and BrokenCommandRule then checks clock
 * codes and the bytes that the layout leaves unused. It reports only the first broken rule and
 * keeps no state; the caller supplies the core mode.
 */
#include "sim/ProtocolRules.h"

#include "link/ClockCodes.h"

#include <algorithm>
#include <cstdio>
#include <initializer_list>

namespace strizh::sim {
namespace {

// Bytes 0..used-1 may carry anything the command puts there; so may dataFrom..63 when given.
struct Layout {
    int used;
    // The default of 64 means no data area, so the zero check runs to the end of the packet.
    int dataFrom = link::kPacketBytes;
};

bool Starts(const link::CommandPacket& packet, std::initializer_list<std::uint8_t> leading) {
    return std::equal(leading.begin(), leading.end(), packet.begin());
}

std::optional<Layout> LayoutOf(const link::CommandPacket& p, chips::ChipFamily coreMode) {
    if (Starts(p, {0xAC, 0x53}) || Starts(p, {0xAA, 0xAA}) || Starts(p, {0xAA, 0xBB}) ||
        Starts(p, {0x50, 0x00}) || Starts(p, {0x58, 0x08}) || Starts(p, {0x50, 0x08}) ||
        Starts(p, {0x58, 0x00}) || Starts(p, {0x30, 0x00})) {
        return Layout{2};
    }
    if (Starts(p, {0xBB, 0xBB}) || Starts(p, {0xBB, 0xCC}) || Starts(p, {0x48, 0x40}) || p[0] == 0x20 ||
        p[0] == 0x28 || p[0] == 0xA0) {
        return Layout{3};
    }
    if (Starts(p, {0xEE, 0xEE, 0xEE, 0xEE}) || Starts(p, {0xEE, 0xEE, 0x00, 0x00}) || Starts(p, {0x4C, 0x40})) {
        return Layout{4};
    }
    if ((Starts(p, {0xAC, 0xA0, 0x00}) || Starts(p, {0xAC, 0xA8, 0x00}) || Starts(p, {0xAC, 0xA4, 0x00}) ||
         Starts(p, {0xAC, 0xE0, 0x00}))) {
        return Layout{4};
    }
    if (Starts(p, {0xAC, 0x80, 0x00, 0x00})) {
        return Layout{5};
    }
    if (Starts(p, {0xCC, 0xCC, 0xCC}) || Starts(p, {0xCC, 0xCC, 0x55, 0x55})) {
        return Layout{5};
    }
    if (p[0] == 0xC0) {
        // The AVR form ends with its single data byte at index 3. The other form has its address
        // in bytes 1 and 2 and its data in 32..63, so 3..31 must be zero.
        return coreMode == chips::ChipFamily::Avr ? Layout{4} : Layout{3, 32};
    }
    if (p[0] == 0x32) {
        return Layout{1};
    }
    if (p[0] == 0x52 && (p[1] == 0x01 || p[1] == 0x02)) {
        return Layout{2, 32};
    }
    return std::nullopt;
}

bool InTable(std::uint8_t code, const auto& items) {
    return std::any_of(items.begin(), items.end(), [code](const link::ClockItem& item) { return item.code == code; });
}

std::string Hex(const std::vector<std::uint8_t>& bytes) {
    // Trailing zeros are left out to keep messages short: 12 34 followed by 62 zeros prints as "12
    // 34", and a packet of zeros prints as nothing.
    std::size_t shown = bytes.size();
    while (shown > 0 && bytes[shown - 1] == 0) {
        --shown;
    }
    std::string text;
    // Room for a space, two digits and the terminator.
    char digits[4];
    for (std::size_t i = 0; i < shown; ++i) {
        std::snprintf(digits, sizeof digits, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += digits;
    }
    return text;
}

} // namespace

std::optional<std::string> BrokenCommandRule(const link::CommandPacket& packet, chips::ChipFamily coreMode) {
    const std::optional<Layout> layout = LayoutOf(packet, coreMode);
    if (!layout) {
        return "unknown command";
    }
    if (packet[0] == 0xBB && packet[1] == 0xBB && !InTable(packet[2], link::kIspClockItems)) {
        return "ISP clock code outside its table";
    }
    if (packet[0] == 0xBB && packet[1] == 0xCC && !InTable(packet[2], link::kTargetClockItems)) {
        return "CLK clock code outside its table";
    }
    // For 52 01 the layout is {2, 32}, so bytes 2..31 are checked and the data from 32 on may hold
    // any value.
    for (int i = layout->used; i < layout->dataFrom; ++i) {
        if (packet[static_cast<std::size_t>(i)] != 0) {
            return "byte " + std::to_string(i) + " is not 00";
        }
    }
    return std::nullopt;
}

std::string Describe(const ProtocolViolation& violation) {
    return violation.rule + ": " + Hex(violation.packet);
}

} // namespace strizh::sim
