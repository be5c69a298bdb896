/*
 * Holds the fixed table of chip records and works out from a record which page runs a Flash write
 * sends. A caller takes a record by its list position and hands it to the page planner with the
 * high configuration byte, which counts only for a record whose Flash is divided by boot size. The
 * table is constant and handed out by reference, so nothing here changes at run time and a
 * reference to a record stays good for the whole run.
 */
#include "chips/ChipModel.h"

namespace strizh::chips {
namespace {

// Page-load codes for the two runs of a split Flash. They take the place of the record's chipCode
// there.
constexpr std::uint8_t kApplicationPageCode = 7;
constexpr std::uint8_t kBootPageCode = 8;
// Both sizes must divide their part of a split Flash without remainder, because the plan gets its
// page counts by integer division. The boot sizes of the one split record, 1024 to 8192 bytes,
// meet this.
constexpr int kApplicationPageBytes = 256;
constexpr int kBootPageBytes = 64;

// A record's place must equal its index field, since chipAt picks by place. Where the page size is
// fixed, flashPageBytes times flashPageCount must give flashBytes, as in 64 * 192 = 0x3000; the
// split record has 0 in both. The chipCode does not identify a record: the last two share 5.
constexpr std::array<ChipModel, kChipCount> kCatalogue = {{
    {
        .index = 0,
        .listText = "ЛМ101",
        .labelText = "ЛМ101",
        .family = ChipFamily::Avr,
        .flashBytes = 0x2000,
        .flashPageBytes = 64,
        .flashPageCount = 128,
        .chipCode = 0,
        .eepromBytes = 1024,
        .userPageBytes = 0,
        .blankByte = 0x00,
        .configLayout = ConfigLayout::AvrLowHigh,
        .highBit7Caption = "S8535C",
        .highBit6Caption = "WDTON",
        .bootSizeWords = {1024, 512, 256, 128},
        .splitsFlashByBootSize = false,
        .hasRevisionRules = true,
        .eraseFollowUp = EraseFollowUp::RevisionRules,
        .elfDevices = {"", ""},
        .elfArchitecture = 4,
    },
    {
        .index = 1,
        .listText = "Atmega16",
        .labelText = "ATmega16",
        .family = ChipFamily::Avr,
        .flashBytes = 0x4000,
        .flashPageBytes = 128,
        .flashPageCount = 128,
        .chipCode = 1,
        .eepromBytes = 512,
        .userPageBytes = 0,
        .blankByte = 0xFF,
        .configLayout = ConfigLayout::AvrLowHigh,
        .highBit7Caption = "OCDEN",
        .highBit6Caption = "JTAGEN",
        .bootSizeWords = {1024, 512, 256, 128},
        .splitsFlashByBootSize = false,
        .hasRevisionRules = false,
        .eraseFollowUp = EraseFollowUp::None,
        .elfDevices = {"atmega16", "atmega16a"},
        .elfArchitecture = 5,
    },
    {
        .index = 2,
        .listText = "Atmega8535",
        .labelText = "ATmega8535",
        .family = ChipFamily::Avr,
        .flashBytes = 0x2000,
        .flashPageBytes = 64,
        .flashPageCount = 128,
        .chipCode = 2,
        .eepromBytes = 512,
        .userPageBytes = 0,
        .blankByte = 0xFF,
        .configLayout = ConfigLayout::AvrLowHigh,
        .highBit7Caption = "S8535C",
        .highBit6Caption = "WDTON",
        .bootSizeWords = {1024, 512, 256, 128},
        .splitsFlashByBootSize = false,
        .hasRevisionRules = false,
        .eraseFollowUp = EraseFollowUp::None,
        .elfDevices = {"atmega8535", ""},
        .elfArchitecture = 4,
    },
    {
        .index = 3,
        .listText = "Atmega128",
        .labelText = "ATmega128",
        .family = ChipFamily::Avr,
        .flashBytes = 0x20000,
        .flashPageBytes = 256,
        .flashPageCount = 512,
        .chipCode = 3,
        .eepromBytes = 4096,
        .userPageBytes = 0,
        .blankByte = 0xFF,
        .configLayout = ConfigLayout::AvrLowHighExtended,
        .highBit7Caption = "OCDEN",
        .highBit6Caption = "JTAGEN",
        .bootSizeWords = {4096, 2048, 1024, 512},
        .splitsFlashByBootSize = false,
        .hasRevisionRules = false,
        .eraseFollowUp = EraseFollowUp::None,
        .elfDevices = {"atmega128", "atmega128a"},
        .elfArchitecture = 51,
    },
    {
        .index = 4,
        .listText = "ЛМ102",
        .labelText = "ЛМ102",
        .family = ChipFamily::Avr,
        .flashBytes = 0x20000,
        .flashPageBytes = 0,
        .flashPageCount = 0,
        .chipCode = 4,
        .eepromBytes = 4096,
        .userPageBytes = 0,
        .blankByte = 0x00,
        .configLayout = ConfigLayout::AvrLowHighExtended,
        .highBit7Caption = "OCDEN",
        .highBit6Caption = "JTAGEN",
        .bootSizeWords = {4096, 2048, 1024, 512},
        .splitsFlashByBootSize = true,
        .hasRevisionRules = false,
        .eraseFollowUp = EraseFollowUp::None,
        .elfDevices = {"", ""},
        .elfArchitecture = 51,
    },
    {
        .index = 5,
        .listText = "ЛМ201",
        .labelText = "ЛМ201",
        .family = ChipFamily::Mcs51,
        .flashBytes = 0x3000,
        .flashPageBytes = 64,
        .flashPageCount = 192,
        .chipCode = 5,
        .eepromBytes = 2048,
        .userPageBytes = 64,
        .blankByte = 0xFF,
        .configLayout = ConfigLayout::Mcs51Single,
        .highBit7Caption = "",
        .highBit6Caption = "",
        .bootSizeWords = {0, 0, 0, 0},
        .splitsFlashByBootSize = false,
        .hasRevisionRules = false,
        .eraseFollowUp = EraseFollowUp::Mcs51First,
        .elfDevices = {"", ""},
        .elfArchitecture = 0,
    },
    {
        .index = 6,
        .listText = "ЛМ202",
        .labelText = "ЛМ202",
        .family = ChipFamily::Mcs51,
        .flashBytes = 0x8000,
        .flashPageBytes = 64,
        .flashPageCount = 512,
        .chipCode = 5,
        .eepromBytes = 4096,
        .userPageBytes = 64,
        .blankByte = 0xFF,
        .configLayout = ConfigLayout::Mcs51Single,
        .highBit7Caption = "",
        .highBit6Caption = "",
        .bootSizeWords = {0, 0, 0, 0},
        .splitsFlashByBootSize = false,
        .hasRevisionRules = false,
        .eraseFollowUp = EraseFollowUp::Mcs51Second,
        .elfDevices = {"", ""},
        .elfArchitecture = 0,
    },
}};

} // namespace

// Gives the table itself, not a copy, so pointers and references into it may be kept.
const std::array<ChipModel, kChipCount>& chipCatalogue() {
    return kCatalogue;
}

const ChipModel& chipAt(int index) {
    // Checked before the cast, which would turn a negative position into a huge subscript. The
    // fallback is silent: a caller that must tell a bad position from the first chip has to check
    // it beforehand.
    if (index < 0 || index >= kChipCount) {
        return kCatalogue[0];
    }
    return kCatalogue[static_cast<std::size_t>(index)];
}

std::vector<FlashPageRun> FlashPagePlan(const ChipModel& chip, std::uint8_t highConfigByte) {
    // One run covers the whole Flash here, with the record's chipCode as the page-load code, and
    // highConfigByte is ignored.
    if (!chip.splitsFlashByBootSize) {
        return {{0, chip.flashPageBytes, chip.flashPageCount, chip.chipCode}};
    }
    // The mask keeps the subscript within the four boot sizes, and the factor 2 turns words into
    // bytes. For the split record a high byte of 0xD9 has boot size bits 00: 4096 words, so 8192
    // boot bytes and 0x1E000 application bytes.
    const int bootSizeBits = (highConfigByte >> 1) & 0x03;
    const int bootBytes = chip.bootSizeWords[static_cast<std::size_t>(bootSizeBits)] * 2;
    const int applicationBytes = chip.flashBytes - bootBytes;
    // The boot run starts where the application run ends, so together they cover flashBytes with
    // no gap. With 0xD9 that is 480 pages of 256 bytes from 0, then 128 pages of 64 bytes from
    // 0x1E000.
    return {
        {0, kApplicationPageBytes, applicationBytes / kApplicationPageBytes, kApplicationPageCode},
        {applicationBytes, kBootPageBytes, bootBytes / kBootPageBytes, kBootPageCode},
    };
}

} // namespace strizh::chips
