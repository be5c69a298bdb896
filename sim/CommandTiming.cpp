/*
 * Prices packets for the simulated clock. A packet's leading bytes select how many ISP bytes it
 * shifts and which of the chip's waits follows, and WireTime turns the byte count into
 * microseconds. Nothing is kept between calls, so the caller adds wire time and wait together.
 */
#include "sim/CommandTiming.h"

#include <algorithm>

namespace strizh::sim {
namespace {

constexpr int kBlockBytes = 64;
constexpr int kHalfBytes = 32;

bool Starts(const link::CommandPacket& packet, std::initializer_list<std::uint8_t> leading) {
    return std::equal(leading.begin(), leading.end(), packet.begin());
}

} // namespace

CommandCost CostOfCommand(const link::CommandPacket& packet, chips::ChipFamily coreMode,
                          const ChipWaits* waits) {
    // An empty socket still costs wire time, so default waits stand in and the cases below need no
    // null test.
    const ChipWaits none{};
    const ChipWaits& wait = waits != nullptr ? *waits : none;
    constexpr int one = kIspBytesPerInstruction;
    const bool avr = coreMode == chips::ChipFamily::Avr;
    switch (packet[0]) {
    case 0xAC:
        if (packet[1] == 0x53) {
            return {one, {}};
        }
        if (packet[1] == 0x80) {
            return {one, wait.chipErase};
        }
        if (packet[1] == 0xA0 || packet[1] == 0xA8 || packet[1] == 0xA4 || packet[1] == 0xE0) {
            return {one, wait.configWrite};
        }
        return {};
    case 0x20:
    case 0x28:
    case 0xA0:
    case 0x32:
        return {kBlockBytes * one, {}};
    case 0x50:
    case 0x58:
        return {one, {}};
    case 0x30:
        return {3 * one, {}};
    case 0x4C:
        return Starts(packet, {0x4C, 0x40}) ? CommandCost{one, wait.flashPage} : CommandCost{};
    case 0xC0:
        return {avr ? one : kHalfBytes * one, wait.eeprom};
    case 0x52:
        return {kHalfBytes * one, wait.eeprom};
    case 0xCC:
        return Starts(packet, {0xCC, 0xCC}) ? CommandCost{one, wait.chipErase} : CommandCost{};
    default:
        return {}; // the adapter's own commands, the page-load header and anything unknown
    }
}

CommandCost CostOfPageData() {
    return {kBlockBytes * kIspBytesPerInstruction, {}};
}

std::chrono::microseconds WireTime(std::int64_t ispBytes, std::uint32_t ispHz) {
    if (ispHz == 0) {
        return {};
    }
    // Multiplying before dividing keeps the precision: 256 bytes at 125,000 Hz give 2,048,000,000
    // / 125,000 = 16,384 µs. A remaining fraction of a microsecond is cut off.
    return std::chrono::microseconds(ispBytes * 8 * 1'000'000 / ispHz);
}

} // namespace strizh::sim
