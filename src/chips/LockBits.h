#pragma once

#include "chips/ChipFamily.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// The lock (protection) byte of each chip family and its conversions to and from the lists.
namespace strizh::chips {

// The item indices of the protection lists; -1 when typed text left a list without an item.
struct LockSelection {
    int memoryLock = 0;      // ComboBox4, both families
    int applicationLock = 0; // ComboBox5, Avr only: bits 3..2
    int bootLock = 0;        // ComboBox6, Avr only: bits 5..4

    bool operator==(const LockSelection&) const = default;
};

// The list texts in item order. The memory-lock list depends on the family.
std::span<const std::string_view> MemoryLockTexts(ChipFamily family);
std::span<const std::string_view> ApplicationLockTexts();
std::span<const std::string_view> BootLockTexts();

// Avr: the lock byte, bits 7..6 always 1. Mcs51: the three-bit lock value 7, 6, 4 or 0, and
// 0xFF when no item is selected.
[[nodiscard]] std::uint8_t LockValue(ChipFamily family, const LockSelection& selection);

// The byte the lock write sends. Mcs51: 0xE0 plus the lock value, 0xFF when no item is selected.
[[nodiscard]] std::uint8_t LockWriteByte(ChipFamily family, const LockSelection& selection);

// Selects the items a byte read from the chip names and returns the value to display. A field
// value that names no item (Avr bits 1..0 = 01; Mcs51 values 1, 2, 3, 5) leaves its list as is.
std::uint8_t ApplyLockByte(ChipFamily family, std::uint8_t chipByte, LockSelection& selection);

// True unless the byte names an item other than the one selected.
[[nodiscard]] bool LockByteMatches(ChipFamily family, std::uint8_t chipByte, const LockSelection& selection);

// "0x" and upper-case hexadecimal without leading zero: 0xFC, 0x7, 0x0.
[[nodiscard]] std::string LockValueText(std::uint8_t value);

} // namespace strizh::chips
