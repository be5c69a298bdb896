#pragma once

#include "chips/ChipFamily.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <string_view>

// The simulator's own description of each chip's silicon. It is kept apart from the engine's
// catalogue on purpose: tests compare the two, so a wrong catalogue entry shows up.
namespace strizh::sim {

// In the order of the chip list.
enum class ChipKind { Lm101, Atmega16, Atmega8535, Atmega128, Lm102, Lm201, Lm202 };
inline constexpr int kChipKindCount = 7;

// The kind at a list position 0..6; throws std::out_of_range for any other position.
ChipKind ChipKindAt(int listPosition);

using Signature = std::array<std::uint8_t, 3>;

inline constexpr Signature kRevisedLm101Signature = {0x1E, 0x93, 0x08};
// What an ЛМ101 of the older production reports; any signature but the revised one behaves the same.
inline constexpr Signature kOlderLm101Signature = {0x1E, 0x93, 0x07};

// The chip's self-timed writes: the adapter waits this long after the instruction before it
// answers (it does not poll the chip). Each is the "minimum wait delay before writing the next
// location" of the chip's serial programming table.
struct ChipWaits {
    std::chrono::microseconds flashPage;   // after a program memory page write
    std::chrono::microseconds eeprom;      // after an EEPROM byte (AVR) or 32-byte page (8051) write
    std::chrono::microseconds chipErase;   // after a chip erase or an extended erase
    std::chrono::microseconds configWrite; // after a configuration or lock byte write
};

struct ChipSilicon {
    ChipKind kind;
    std::string_view name;
    chips::ChipFamily family;
    int flashBytes;
    int eepromBytes;
    int userPageBytes;       // 0 when the chip has no user page
    std::uint8_t erasedByte; // Flash and EEPROM cells after an erase
    std::uint8_t eraseCode;  // byte 4 of the chip erase this chip obeys
    std::uint8_t pageLoadCode;
    int pageBytes;                    // page size of the only (or the application) area
    std::uint8_t bootPageLoadCode;    // meaningful only when bootPageBytes > 0
    int bootPageBytes;                // 0: one page size for the whole Flash
    std::array<int, 4> bootSizeWords; // by boot size bits 2..1 of the high byte; zeros for 8051 chips
    bool hasHighByte;
    bool hasExtendedByte;
    std::uint8_t extendedUsedBits; // the other bits of the extended byte always read as 1
    std::uint8_t lockUsedBits;     // the other bits of the lock byte always read as 1
    std::uint8_t factoryLow;       // 8051 chips: their single configuration byte
    std::uint8_t factoryHigh;
    std::uint8_t factoryExtended;
    Signature factorySignature;
    // An older ЛМ101 (signature other than the revised one) erases and takes a lock write only
    // while it runs from its calibrated internal RC oscillator; see SimChip.
    bool hasRevisionRules;
    // 8051 chips: byte 4 of the extended erase form that clears this chip's EEPROM and user page.
    bool hasMcs51ExtendedErase;
    std::uint8_t mcs51ExtendedEraseByte4;
    ChipWaits waits;

    [[nodiscard]] bool isMcs51() const { return family == chips::ChipFamily::Mcs51; }
    [[nodiscard]] bool hasBootPages() const { return bootPageBytes > 0; }
};

const ChipSilicon& SiliconOf(ChipKind kind);

} // namespace strizh::sim
