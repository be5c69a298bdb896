/*
 * Checks the conversion between lock list items and lock bytes in both directions, for AVR and
 * 8051 chips, and the editor state built on it. LockValue and LockWriteByte go from a selection to
 * a byte, ApplyLockByte goes from a chip byte back to a selection, and LockByteMatches compares
 * the two. Tables pin single values, and loops over the 256 chip bytes and the item combinations
 * make the functions agree with each other. The editor tests show that the displayed text is state
 * of its own, renewed by ShowLockValue.
 */
#include "chips/LockBits.h"
#include "chips/LockEditor.h"

#include <gtest/gtest.h>

namespace strizh::chips {
namespace {

constexpr ChipFamily kAvr = ChipFamily::Avr;
constexpr ChipFamily kMcs51 = ChipFamily::Mcs51;

TEST(LockBits, AvrValuesFromTheLists) {
    // Each AVR list fills two bits: memory 1..0, application 3..2, boot 5..4; bits 7..6 stay 1.
    // Items 0 and 1 give 11 and 10, item 2 gives 00 and item 3 gives 01. So {1, 3, 1} is 11 10 01
    // 10, which is 0xE6.
    const struct {
        LockSelection selection;
        std::uint8_t value;
        const char* text;
    } cases[] = {
        {{2, 2, 2}, 0xC0, "0xC0"},  {{1, 3, 1}, 0xE6, "0xE6"},    {{0, 0, 0}, 0xFF, "0xFF"},
        {{1, 2, 3}, 0xD2, "0xD2"},  {{-1, -1, -1}, 0xFF, "0xFF"}, // a list without an item changes nothing
        {{2, -1, 1}, 0xEC, "0xEC"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(LockValue(kAvr, c.selection), c.value);
        EXPECT_EQ(LockWriteByte(kAvr, c.selection), c.value);
        EXPECT_EQ(LockValueText(LockValue(kAvr, c.selection)), c.text);
    }
}

TEST(LockBits, Mcs51ValuesAndWriteBytes) {
    // value is the bare three-bit number and written has 0xE0 added: item 2 shows 4 and sends
    // 0xE4. Without an item both are 0xFF.
    const struct {
        int item;
        std::uint8_t value;
        std::uint8_t written;
        const char* text;
    } cases[] = {
        {0, 7, 0xE7, "0x7"}, {1, 6, 0xE6, "0x6"},      {2, 4, 0xE4, "0x4"},
        {3, 0, 0xE0, "0x0"}, {-1, 0xFF, 0xFF, "0xFF"},
    };
    for (const auto& c : cases) {
        const LockSelection selection{c.item, 0, 0};
        EXPECT_EQ(LockValue(kMcs51, selection), c.value) << c.item;
        EXPECT_EQ(LockWriteByte(kMcs51, selection), c.written) << c.item;
        EXPECT_EQ(LockValueText(LockValue(kMcs51, selection)), c.text) << c.item;
    }
}

TEST(LockBits, ApplyAvrByteWithMemoryBits01KeepsTheMemoryItem) {
    // 0xFD ends in 01, a memory value that no list item stands for, so memory item 2 stays. The
    // other bits are 1, which puts application and boot on item 0.
    LockSelection selection{2, 1, 3};
    EXPECT_EQ(ApplyLockByte(kAvr, 0xFD, selection), 0xFD);
    EXPECT_EQ(selection, (LockSelection{2, 0, 0}));
}

TEST(LockBits, ApplyMcs51ByteTakesTheLowThreeBits) {
    LockSelection selection{0, 1, 2};
    EXPECT_EQ(ApplyLockByte(kMcs51, 0xE4, selection), 4);
    EXPECT_EQ(selection, (LockSelection{2, 1, 2}));
    // 5 belongs to no item: it is returned all the same, and the selection keeps item 2.
    EXPECT_EQ(ApplyLockByte(kMcs51, 0xE5, selection), 5);
    EXPECT_EQ(selection, (LockSelection{2, 1, 2}));
}

// Every chip byte, from a selection of all items 0: the applied selection gives the byte back
// (bits 7..6 set, and memory bits 01 left unrestricted), and the byte matches it.
TEST(LockBits, EveryAvrByteAppliesAndMatches) {
    for (int b = 0; b < 256; ++b) {
        const auto chipByte = static_cast<std::uint8_t>(b);
        LockSelection selection;
        EXPECT_EQ(ApplyLockByte(kAvr, chipByte, selection), chipByte);
        std::uint8_t expected = chipByte | 0xC0;
        // With 01 the memory item stays 0, which reads back as 11: chip byte 0x01 gives 0xC3.
        if ((chipByte & 0x03) == 0x01) {
            expected |= 0x03;
        }
        EXPECT_EQ(LockValue(kAvr, selection), expected) << b;
        EXPECT_TRUE(LockByteMatches(kAvr, chipByte, selection)) << b;
    }
}

TEST(LockBits, EveryMcs51ByteAppliesAndMatchesByItsLowThreeBits) {
    for (int b = 0; b < 256; ++b) {
        const auto chipByte = static_cast<std::uint8_t>(b);
        const int lockValue = b & 0x07;
        const bool namesItem = lockValue == 7 || lockValue == 6 || lockValue == 4 || lockValue == 0;
        // Starts at item 1, value 6, so a byte that names no item reads back as 6. Values 1, 2, 3
        // and 5 name none, and such a byte also matches item 1 as it stands.
        LockSelection selection{1, 0, 0};
        EXPECT_EQ(ApplyLockByte(kMcs51, chipByte, selection), lockValue) << b;
        EXPECT_EQ(LockValue(kMcs51, selection), namesItem ? lockValue : 6) << b;
        EXPECT_TRUE(LockByteMatches(kMcs51, chipByte, selection)) << b;
        EXPECT_EQ(LockByteMatches(kMcs51, chipByte, LockSelection{1, 0, 0}), !namesItem || lockValue == 6)
            << b;
    }
}

TEST(LockBits, WrittenBytesMatchTheirSelection) {
    for (int memory = -1; memory < 3; ++memory) {
        for (int application = -1; application < 4; ++application) {
            for (int boot = -1; boot < 4; ++boot) {
                const LockSelection selection{memory, application, boot};
                // A list without an item writes 11, like item 0, but does not match on reading
                // back: {-1, 0, 0} writes 0xFF and the check is still false.
                const bool anyWithoutItem = memory < 0 || application < 0 || boot < 0;
                EXPECT_EQ(LockByteMatches(kAvr, LockWriteByte(kAvr, selection), selection), !anyWithoutItem);
            }
        }
    }
    for (int item = 0; item < 4; ++item) {
        const LockSelection selection{item, 0, 0};
        EXPECT_TRUE(LockByteMatches(kMcs51, LockWriteByte(kMcs51, selection), selection));
        EXPECT_TRUE(LockByteMatches(kMcs51, LockValue(kMcs51, selection), selection));
    }
}

TEST(LockBits, AvrMemoryBits01MatchAnyMemoryItem) {
    // 0xE5 is 11 10 01 01: boot item 1, application item 3, memory bits 01. Even memory -1 matches
    // it, but a different application item does not.
    for (int memory = -1; memory < 3; ++memory) {
        EXPECT_TRUE(LockByteMatches(kAvr, 0xE5, LockSelection{memory, 3, 1})) << memory;
        EXPECT_FALSE(LockByteMatches(kAvr, 0xE5, LockSelection{memory, 0, 1})) << memory;
    }
}

TEST(LockBits, ListTexts) {
    EXPECT_EQ(MemoryLockTexts(kAvr).size(), 3u);
    EXPECT_EQ(MemoryLockTexts(kAvr)[0], "Блокировка памяти программ и данных отсутствует");
    EXPECT_EQ(MemoryLockTexts(kMcs51).size(), 4u);
    EXPECT_EQ(MemoryLockTexts(kMcs51)[3], "Запрещено выполнение программ из внешнего ПЗУ");
    EXPECT_EQ(ApplicationLockTexts()[2],
              "SPM не разрешена для записи в область приложений. LPM не читает из области приложений");
    EXPECT_EQ(BootLockTexts()[3], "LPM не читает данные, находящиеся в области загрузчика");
}

TEST(LockEditor, ListChangeShowsTheValueAndChipChangeKeepsTheDisplay) {
    LockEditorState editor;
    EXPECT_EQ(editor.display, "0xFF");
    EXPECT_FALSE(editor.writeEnabled);

    editor.selection = {2, 1, 3};
    ShowLockValue(editor, kAvr);
    EXPECT_EQ(editor.display, "0xD8");
    editor.selection = {2, 0, 0};
    ShowLockValue(editor, kAvr);
    EXPECT_EQ(editor.display, "0xFC");

    // Changed without ShowLockValue, so its value 0xD8 is not displayed. That way a kept display,
    // 0xFC, can be told from a recomputed one.
    editor.selection = {2, 1, 3};
    ArrangeLockEditorForChip(editor); // to an Mcs51 chip
    EXPECT_EQ(editor.selection, (LockSelection{0, 1, 3}));
    EXPECT_EQ(editor.display, "0xFC");
    ShowLockValue(editor, kMcs51);
    EXPECT_EQ(editor.display, "0x7");
}

TEST(LockEditor, WriteEnableGuard) {
    LockEditorState editor;
    // Writing starts disabled. The toggle and the direct setting work on the same flag, so they
    // can be mixed in any order.
    ToggleWriteEnabled(editor); // a click on the caption
    EXPECT_TRUE(editor.writeEnabled);
    SetWriteEnabled(editor, false);
    EXPECT_FALSE(editor.writeEnabled);
    SetWriteEnabled(editor, true);
    ToggleWriteEnabled(editor);
    EXPECT_FALSE(editor.writeEnabled);
}

} // namespace
} // namespace strizh::chips
