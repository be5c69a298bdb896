#include "chips/ChipModel.h"

namespace strizh::chips {
namespace {

constexpr std::uint8_t kApplicationPageCode = 7;
constexpr std::uint8_t kBootPageCode = 8;
constexpr int kApplicationPageBytes = 256;
constexpr int kBootPageBytes = 64;

constexpr std::array<ChipModel, kChipCount> kCatalogue = {{
    {0,
     "ЛМ101",
     "ЛМ101",
     ChipFamily::Avr,
     0x2000,
     64,
     128,
     0,
     1024,
     0,
     0x00,
     ConfigLayout::AvrLowHigh,
     "S8535C",
     "WDTON",
     {1024, 512, 256, 128},
     false,
     true,
     EraseFollowUp::RevisionRules},
    {1,
     "Atmega16",
     "ATmega16",
     ChipFamily::Avr,
     0x4000,
     128,
     128,
     1,
     512,
     0,
     0xFF,
     ConfigLayout::AvrLowHigh,
     "OCDEN",
     "JTAGEN",
     {1024, 512, 256, 128},
     false,
     false,
     EraseFollowUp::None},
    {2,
     "Atmega8535",
     "ATmega8535",
     ChipFamily::Avr,
     0x2000,
     64,
     128,
     2,
     512,
     0,
     0xFF,
     ConfigLayout::AvrLowHigh,
     "S8535C",
     "WDTON",
     {1024, 512, 256, 128},
     false,
     false,
     EraseFollowUp::None},
    {3,
     "Atmega128",
     "ATmega128",
     ChipFamily::Avr,
     0x20000,
     256,
     512,
     3,
     4096,
     0,
     0xFF,
     ConfigLayout::AvrLowHighExtended,
     "OCDEN",
     "JTAGEN",
     {4096, 2048, 1024, 512},
     false,
     false,
     EraseFollowUp::None},
    {4,
     "ЛМ102",
     "ЛМ102",
     ChipFamily::Avr,
     0x20000,
     0,
     0,
     4,
     4096,
     0,
     0x00,
     ConfigLayout::AvrLowHighExtended,
     "OCDEN",
     "JTAGEN",
     {4096, 2048, 1024, 512},
     true,
     false,
     EraseFollowUp::None},
    {5,
     "ЛМ201",
     "ЛМ201",
     ChipFamily::Mcs51,
     0x3000,
     64,
     192,
     5,
     2048,
     64,
     0xFF,
     ConfigLayout::Mcs51Single,
     "",
     "",
     {0, 0, 0, 0},
     false,
     false,
     EraseFollowUp::Mcs51First},
    {6,
     "ЛМ202",
     "ЛМ202",
     ChipFamily::Mcs51,
     0x8000,
     64,
     512,
     5,
     4096,
     64,
     0xFF,
     ConfigLayout::Mcs51Single,
     "",
     "",
     {0, 0, 0, 0},
     false,
     false,
     EraseFollowUp::Mcs51Second},
}};

} // namespace

const std::array<ChipModel, kChipCount>& chipCatalogue() {
    return kCatalogue;
}

const ChipModel& chipAt(int index) {
    if (index < 0 || index >= kChipCount) {
        return kCatalogue[0];
    }
    return kCatalogue[static_cast<std::size_t>(index)];
}

std::vector<FlashPageRun> FlashPagePlan(const ChipModel& chip, std::uint8_t highConfigByte) {
    if (!chip.splitsFlashByBootSize) {
        return {{0, chip.flashPageBytes, chip.flashPageCount, chip.chipCode}};
    }
    const int bootSizeBits = (highConfigByte >> 1) & 0x03;
    const int bootBytes = chip.bootSizeWords[static_cast<std::size_t>(bootSizeBits)] * 2;
    const int applicationBytes = chip.flashBytes - bootBytes;
    return {
        {0, kApplicationPageBytes, applicationBytes / kApplicationPageBytes, kApplicationPageCode},
        {applicationBytes, kBootPageBytes, bootBytes / kBootPageBytes, kBootPageCode},
    };
}

} // namespace strizh::chips
