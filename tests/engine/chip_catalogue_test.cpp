/*
 * Pins the chip catalogue's records and the flash page plans derived from them. The first test
 * walks the records by index and checks their texts, their feature flags and that each plan covers
 * the whole flash. The other two divide the plans between them: the chip whose flash is split by
 * its boot size bits, and the rest, which load as a single run. Indexes stand for chips
 * throughout, so reordering the catalogue breaks these expectations.
 */
#include "chips/ChipModel.h"

#include <gtest/gtest.h>

namespace strizh::chips {
namespace {

TEST(ChipCatalogue, GeometryAddsUpAndListOrderHolds) {
    const auto& catalogue = chipCatalogue();
    const char* listTexts[] = {"ЛМ101", "Atmega16", "Atmega8535", "Atmega128", "ЛМ102", "ЛМ201", "ЛМ202"};
    const char* labelTexts[] = {"ЛМ101", "ATmega16", "ATmega8535", "ATmega128", "ЛМ102", "ЛМ201", "ЛМ202"};
    for (int i = 0; i < kChipCount; ++i) {
        const ChipModel& chip = catalogue[static_cast<std::size_t>(i)];
        EXPECT_EQ(chip.index, i);
        EXPECT_EQ(chip.listText, listTexts[i]);
        EXPECT_EQ(chip.labelText, labelTexts[i]);
        int planned = 0;
        // The high byte matters only to a chip that splits its flash; 0xFF sets both boot size
        // bits there, which gives the smallest boot run.
        for (const FlashPageRun& run : FlashPagePlan(chip, 0xFF)) {
            planned += run.pageBytes * run.pageCount;
        }
        EXPECT_EQ(planned, chip.flashBytes) << chip.labelText;
        EXPECT_EQ(chip.isMcs51(), i >= 5);
        EXPECT_EQ(chip.hasExtendedConfigByte(), i == 3 || i == 4);
        EXPECT_EQ(chip.hasUserPage(), chip.isMcs51());
    }
    EXPECT_EQ(chipAt(5).chipCode, chipAt(6).chipCode);
    // Same chip code, different erase forms: only the record tells them apart.
    EXPECT_EQ(chipAt(5).eraseFollowUp, EraseFollowUp::Mcs51First);
    EXPECT_EQ(chipAt(6).eraseFollowUp, EraseFollowUp::Mcs51Second);
    EXPECT_TRUE(chipAt(0).hasRevisionRules);
    EXPECT_EQ(chipAt(0).eraseFollowUp, EraseFollowUp::RevisionRules);
    for (int i = 1; i < kChipCount; ++i) {
        EXPECT_FALSE(chipAt(i).hasRevisionRules) << i;
    }
    EXPECT_EQ(chipAt(0).blankByte, 0x00);
    EXPECT_EQ(chipAt(4).blankByte, 0x00);
    EXPECT_EQ(chipAt(3).blankByte, 0xFF);
}

TEST(ChipCatalogue, Lm102SplitFollowsBootSizeBits) {
    struct Case {
        std::uint8_t high;
        int applicationPages;
        int bootPages;
    };
    // Boot size bits are bits 2..1 of the high byte; the others must not matter.
    for (const Case c :
         {Case{0x99 & ~0x06, 480, 128}, Case{0x02, 496, 64}, Case{0xFC, 504, 32}, Case{0x9F, 508, 16}}) {
        const auto plan = FlashPagePlan(chipAt(4), c.high);
        ASSERT_EQ(plan.size(), 2u);
        EXPECT_EQ(plan[0].pageBytes, 256);
        EXPECT_EQ(plan[0].pageCount, c.applicationPages);
        EXPECT_EQ(plan[0].pageLoadCode, 7);
        EXPECT_EQ(plan[1].pageBytes, 64);
        EXPECT_EQ(plan[1].pageCount, c.bootPages);
        EXPECT_EQ(plan[1].pageLoadCode, 8);
        // The boot run starts right behind the application run, at byte 480 * 256 = 122880 in the
        // first case.
        EXPECT_EQ(plan[1].firstAddress, c.applicationPages * 256);
    }
}

TEST(ChipCatalogue, OtherChipsLoadPagesWithTheirChipCode) {
    for (const ChipModel& chip : chipCatalogue()) {
        // The split chip loads its two runs with codes 7 and 8, so the single-run rule below does
        // not hold for it.
        if (chip.splitsFlashByBootSize) {
            continue;
        }
        const auto plan = FlashPagePlan(chip, 0x00);
        ASSERT_EQ(plan.size(), 1u);
        EXPECT_EQ(plan[0].pageLoadCode, chip.chipCode);
        EXPECT_EQ(plan[0].pageBytes, chip.flashPageBytes);
    }
}

} // namespace
} // namespace strizh::chips
