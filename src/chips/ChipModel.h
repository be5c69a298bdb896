#pragma once

#include "chips/ChipFamily.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace strizh::chips {

// What a chip erase needs beyond the erase command itself.
enum class EraseFollowUp {
    None,
    RevisionRules, // an older revision erases only on its internal RC oscillator, then with the RC form
    Mcs51First,    // the first 8051 form of the extended erase
    Mcs51Second,   // the second 8051 form of the extended erase
};

// One fixed catalogue record per entry of the chip list. Algorithms read these fields and
// never branch on a chip's name.
struct ChipModel {
    int index;
    std::string_view listText;
    std::string_view labelText;
    ChipFamily family;
    int flashBytes;
    int flashPageBytes; // 0 for a chip whose page size follows its boot size (see FlashPagePlan)
    int flashPageCount;
    std::uint8_t chipCode;
    int eepromBytes;
    int userPageBytes;
    std::uint8_t blankByte;
    ConfigLayout configLayout;
    std::string_view highBit7Caption; // empty for chips without a high configuration byte
    std::string_view highBit6Caption;
    std::array<int, 4> bootSizeWords; // for boot size bits 00, 01, 10, 11; zeros when none
    bool splitsFlashByBootSize;       // application pages of 256 bytes, boot pages of 64
    // The chip comes in two revisions told apart by the signature: the operator can list its
    // signature, and its erase and lock write depend on the revision and the clock source.
    bool hasRevisionRules;
    EraseFollowUp eraseFollowUp;
    // The avr-gcc devices (-mmcu) whose ELF files the chip takes; empty texts when it has none of
    // its own (then any file of its architecture will do).
    std::array<std::string_view, 2> elfDevices;
    // The avr-gcc architecture of its ELF files (e_flags & 0x7F): 4 avr4, 5 avr5, 51 avr51; 0 for a
    // chip that takes no AVR ELF file.
    unsigned elfArchitecture;

    [[nodiscard]] bool isMcs51() const { return family == ChipFamily::Mcs51; }
    [[nodiscard]] bool hasExtendedConfigByte() const {
        return configLayout == ConfigLayout::AvrLowHighExtended;
    }
    [[nodiscard]] bool hasUserPage() const { return userPageBytes > 0; }
};

inline constexpr int kChipCount = 7;

// The seven chips in list order.
const std::array<ChipModel, kChipCount>& chipCatalogue();

// The record at a list position; positions outside 0..6 give the first chip.
const ChipModel& chipAt(int index);

// A run of equally sized pages of the Flash write, all loaded with one page-load code.
struct FlashPageRun {
    int firstAddress;
    int pageBytes;
    int pageCount;
    std::uint8_t pageLoadCode;
};

// The pages the Flash write sends, in order. For a chip that splits its Flash by boot size,
// the split follows boot size bits 2..1 of the high configuration byte read from the chip.
std::vector<FlashPageRun> FlashPagePlan(const ChipModel& chip, std::uint8_t highConfigByte);

} // namespace strizh::chips
