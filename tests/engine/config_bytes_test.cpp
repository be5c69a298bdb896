#include "chips/ConfigBytes.h"
#include "chips/ConfigEditor.h"
#include "chips/ConfigTables.h"

#include <gtest/gtest.h>

namespace strizh::chips {
namespace {

const ChipModel& Atmega16() {
    return chipAt(1);
}
const ChipModel& Atmega128() {
    return chipAt(3);
}
const ChipModel& Lm201() {
    return chipAt(5);
}

ConfigControls FreshControls(const ChipModel& chip) {
    return InitialConfigEditor(chip).controls;
}

bool InGroupAOrC(std::uint8_t low) {
    const int select = low & 0x0F;
    return select <= 4 || select == 9;
}

// What a low byte becomes after a decode and an encode: start-up bits 11 have no item in
// groups A and C, so they come back as 00 (the refilled list keeps item 0). Every other bit
// survives, including bit 0 of a crystal source, which travels in the start-up item.
std::uint8_t CanonicalLow(std::uint8_t low) {
    if (InGroupAOrC(low) && (low & 0x30) == 0x30) {
        return low & 0xCF;
    }
    return low;
}

// Fixed bytes against the controls they must show, from the bit tables: each row clears one bit,
// so a decoder or encoder that swaps any two bits of a byte, or maps a start-up item of group D
// to the wrong bits, fails a row. Each row is checked in both directions.
struct HighRow {
    std::uint8_t value;
    bool bit7, bit6, ckopt, eesave, bootReset;
    int bootSize;
};

TEST(ConfigBytes, FixedHighBytesShowTheirControls) {
    const HighRow rows[] = {
        {0xDF, false, false, false, false, false, 3}, {0x5F, true, false, false, false, false, 3},
        {0x9F, false, true, false, false, false, 3},  {0xCF, false, false, true, false, false, 3},
        {0xD7, false, false, false, true, false, 3},  {0xDB, false, false, false, false, false, 1},
        {0xDD, false, false, false, false, false, 2}, {0xDE, false, false, false, false, true, 3},
    };
    for (const HighRow& row : rows) {
        ConfigControls controls = FreshControls(Atmega16());
        DecodeHighByte(row.value, controls);
        EXPECT_EQ(controls.highBit7, row.bit7) << int(row.value);
        EXPECT_EQ(controls.highBit6, row.bit6) << int(row.value);
        EXPECT_EQ(controls.ckopt, row.ckopt) << int(row.value);
        EXPECT_EQ(controls.eesave, row.eesave) << int(row.value);
        EXPECT_EQ(controls.bootReset, row.bootReset) << int(row.value);
        EXPECT_EQ(controls.bootSize.item(), row.bootSize) << int(row.value);

        ConfigControls set = FreshControls(Atmega16());
        set.highBit7 = row.bit7;
        set.highBit6 = row.bit6;
        set.ckopt = row.ckopt;
        set.eesave = row.eesave;
        set.bootReset = row.bootReset;
        set.bootSize.selected = row.bootSize;
        EXPECT_EQ(EncodeHighByte(set), row.value) << int(row.value);
    }
}

struct LowRow {
    std::uint8_t value;
    bool bodLevel, bodEnable;
    int clockSource, startUp;
};

TEST(ConfigBytes, FixedLowBytesShowTheirControls) {
    const LowRow rows[] = {
        // One bit cleared at a time from 0xFF.
        {0xFF, false, false, 12, 7},
        {0x7F, true, false, 12, 7},
        {0xBF, false, true, 12, 7},
        {0xDF, false, false, 12, 5},
        {0xEF, false, false, 12, 6},
        {0xF7, false, false, 7, 3}, // 0111: external RC, group B
        {0xFB, false, false, 10, 7},
        {0xFD, false, false, 11, 7},
        {0xFE, false, false, 12, 3},
        // Every start-up item of group D: bits 5..4 = item mod 4, bit 0 = item div 4.
        {0xCE, false, false, 12, 0},
        {0xDE, false, false, 12, 1},
        {0xEE, false, false, 12, 2},
        {0xFE, false, false, 12, 3},
        {0xCF, false, false, 12, 4},
        {0xDF, false, false, 12, 5},
        {0xEF, false, false, 12, 6},
        {0xFF, false, false, 12, 7},
        // Groups A, B and C: item = start-up bits.
        {0xE1, false, false, 1, 2},
        {0xD4, false, false, 4, 1},
        {0xF8, false, false, 8, 3},
        {0xE9, false, false, 9, 2},
        {0xC0, false, false, 0, 0},
    };
    for (const LowRow& row : rows) {
        ConfigControls controls = FreshControls(Atmega16());
        DecodeLowByte(row.value, controls);
        EXPECT_EQ(controls.bodLevel, row.bodLevel) << int(row.value);
        EXPECT_EQ(controls.bodEnable, row.bodEnable) << int(row.value);
        EXPECT_EQ(controls.clockSource.item(), row.clockSource) << int(row.value);
        EXPECT_EQ(controls.startUp.item(), row.startUp) << int(row.value);

        ConfigControls set = FreshControls(Atmega16());
        set.bodLevel = row.bodLevel;
        set.bodEnable = row.bodEnable;
        set.clockSource.selected = row.clockSource;
        const auto group = ClockSources()[static_cast<std::size_t>(row.clockSource)].group;
        set.startUp = FilledList(StartUpTexts(group), row.startUp);
        EXPECT_EQ(EncodeLowByte(set), row.value) << int(row.value);
    }
}

TEST(ConfigBytes, FixedExtendedAndSingleBytesShowTheirControls) {
    const struct {
        std::uint8_t value;
        bool m103, wdton;
    } extended[] = {{0xFF, false, false}, {0xFD, true, false}, {0xFE, false, true}};
    for (const auto& row : extended) {
        ConfigControls controls = FreshControls(Atmega128());
        DecodeExtendedByte(row.value, controls);
        EXPECT_EQ(controls.m103, row.m103) << int(row.value);
        EXPECT_EQ(controls.extendedWdton, row.wdton) << int(row.value);
        EXPECT_EQ(EncodeExtendedByte(controls), row.value) << int(row.value);
    }
    // Bit 0 serial programming (1: item 0), bit 1 doubling (1: item 1), bit 2 user page (1: item
    // 0), bit 3 oscillator (1: item 1).
    const struct {
        std::uint8_t value;
        int serial, doubling, userPage, oscillator;
    } single[] = {
        {0x0F, 0, 1, 0, 1}, {0x0E, 1, 1, 0, 1}, {0x0D, 0, 0, 0, 1}, {0x0B, 0, 1, 1, 1}, {0x07, 0, 1, 0, 0},
    };
    for (const auto& row : single) {
        ConfigControls controls = FreshControls(Lm201());
        DecodeSingleByte(row.value, controls);
        EXPECT_EQ(controls.serialProgramming.item(), row.serial) << int(row.value);
        EXPECT_EQ(controls.clockDoubling.item(), row.doubling) << int(row.value);
        EXPECT_EQ(controls.startUp.item(), row.userPage) << int(row.value);
        EXPECT_EQ(controls.clockSource.item(), row.oscillator) << int(row.value);
        EXPECT_EQ(SingleByteView(controls), row.value & 0x0E) << int(row.value);
    }
}

TEST(ConfigBytes, EveryLowByteSurvivesDecodeAndEncodeExceptStartUp11InGroupsAAndC) {
    for (int b = 0; b < 256; ++b) {
        const auto value = static_cast<std::uint8_t>(b);
        ConfigControls controls = FreshControls(Atmega16());
        DecodeLowByte(value, controls);
        EXPECT_EQ(EncodeLowByte(controls), CanonicalLow(value)) << "low byte " << b;
        EXPECT_TRUE(LowByteMatches(value, controls)) << "low byte " << b;
        // The start-up list always holds the texts of the decoded clock source's group.
        const auto group = ClockSources()[static_cast<std::size_t>(controls.clockSource.selected)].group;
        EXPECT_EQ(controls.startUp.items.size(), StartUpTexts(group).size()) << "low byte " << b;
    }
}

TEST(ConfigBytes, EveryHighByteSurvivesWithBit5Cleared) {
    for (int b = 0; b < 256; ++b) {
        const auto value = static_cast<std::uint8_t>(b);
        ConfigControls controls = FreshControls(Atmega16());
        DecodeHighByte(value, controls);
        EXPECT_EQ(EncodeHighByte(controls), value & 0xDF) << "high byte " << b;
        EXPECT_TRUE(HighByteMatches(value, controls)) << "high byte " << b;
    }
}

TEST(ConfigBytes, EveryExtendedByteSurvivesWithBits7To2Set) {
    for (int b = 0; b < 256; ++b) {
        const auto value = static_cast<std::uint8_t>(b);
        ConfigControls controls = FreshControls(Atmega128());
        DecodeExtendedByte(value, controls);
        EXPECT_EQ(EncodeExtendedByte(controls), value | 0xFC) << "extended byte " << b;
        EXPECT_TRUE(ExtendedByteMatches(value, controls)) << "extended byte " << b;
    }
}

TEST(ConfigBytes, EverySingleByteKeepsBits3To1AndIsWrittenWithBit4AndWithoutBit0) {
    for (int b = 0; b < 256; ++b) {
        const auto value = static_cast<std::uint8_t>(b);
        ConfigControls controls = FreshControls(Lm201());
        DecodeSingleByte(value, controls);
        EXPECT_EQ(SingleByteView(controls), value & 0x0E) << "single byte " << b;
        EXPECT_EQ(EncodeSingleByte(controls), 0x10 | (value & 0x0E)) << "single byte " << b;
        EXPECT_EQ(controls.serialProgramming.selected, (value & 0x01) != 0 ? 0 : 1) << "single byte " << b;
        EXPECT_TRUE(SingleByteMatches(value, controls)) << "single byte " << b;
    }
}

// Over every pair: the controls decoded from `shown` match the chip byte `read` exactly when the
// compared bits agree.
TEST(ConfigBytes, CompareJudgesExactlyTheComparedBits) {
    for (int shown = 0; shown < 256; ++shown) {
        ConfigControls low = FreshControls(Atmega16());
        DecodeLowByte(static_cast<std::uint8_t>(shown), low);
        ConfigControls high = FreshControls(Atmega16());
        DecodeHighByte(static_cast<std::uint8_t>(shown), high);
        ConfigControls extended = FreshControls(Atmega128());
        DecodeExtendedByte(static_cast<std::uint8_t>(shown), extended);
        ConfigControls single = FreshControls(Lm201());
        DecodeSingleByte(static_cast<std::uint8_t>(shown), single);
        for (int read = 0; read < 256; ++read) {
            const auto chipByte = static_cast<std::uint8_t>(read);
            const std::uint8_t a = CanonicalLow(static_cast<std::uint8_t>(shown));
            const std::uint8_t b = CanonicalLow(chipByte);
            // Start-up bits 11 of a group A or C source are not judged.
            const bool lowAgrees =
                a == b || (InGroupAOrC(chipByte) && (chipByte & 0x30) == 0x30 && (a & 0xCF) == (b & 0xCF));
            ASSERT_EQ(LowByteMatches(chipByte, low), lowAgrees) << shown << " vs " << read;
            ASSERT_EQ(HighByteMatches(chipByte, high), ((shown ^ read) & 0xDF) == 0)
                << shown << " vs " << read;
            ASSERT_EQ(ExtendedByteMatches(chipByte, extended), ((shown ^ read) & 0x03) == 0)
                << shown << " vs " << read;
            ASSERT_EQ(SingleByteMatches(chipByte, single), ((shown ^ read) & 0x0E) == 0)
                << shown << " vs " << read;
        }
    }
}

TEST(ConfigBytes, EncodeAndDecodeFollowTheChipsLayout) {
    const ConfigBytes bytes{0x3F, 0x99, 0xFD};

    ConfigControls three = FreshControls(Atmega128());
    decodeConfigBytes(bytes, Atmega128(), three);
    EXPECT_EQ(encodeConfigBytes(three, Atmega128()), (ConfigBytes{0x3F, 0x99, 0xFD}));
    EXPECT_TRUE(configBytesMatch(bytes, Atmega128(), three));

    // A chip without an extended byte neither decodes it nor encodes it.
    ConfigControls two = FreshControls(Atmega16());
    decodeConfigBytes(bytes, Atmega16(), two);
    EXPECT_TRUE(two.m103);
    EXPECT_FALSE(two.extendedWdton);
    EXPECT_EQ(encodeConfigBytes(two, Atmega16()), (ConfigBytes{0x3F, 0x99, 0xFF}));
    EXPECT_TRUE(configBytesMatch({0x3F, 0x99, 0x00}, Atmega16(), two));

    // An 8051-compatible chip has only its single byte, in `low`; the AVR controls stay.
    ConfigControls single = FreshControls(Lm201());
    const ConfigControls before = single;
    decodeConfigBytes({0x0F, 0x00, 0x00}, Lm201(), single);
    EXPECT_EQ(single.highBit7, before.highBit7);
    EXPECT_EQ(single.bootSize, before.bootSize);
    EXPECT_EQ(encodeConfigBytes(single, Lm201()), (ConfigBytes{0x1E, 0xFF, 0xFF}));
}

TEST(ConfigBytes, Atmega16ReadOfE1And99) {
    ConfigControls controls = FreshControls(Atmega16());
    decodeConfigBytes({0xE1, 0x99, 0xFF}, Atmega16(), controls);
    EXPECT_EQ(controls.clockSource.selected, 1);
    EXPECT_EQ(controls.clockSource.items[1], "Калиброванный внутренний RC-генератор: 1 МГц");
    EXPECT_EQ(controls.startUp.items, FilledList(StartUpTexts(StartUpGroup::A), 0).items);
    EXPECT_EQ(controls.startUp.selected, 2);
    EXPECT_FALSE(controls.highBit7);
    EXPECT_TRUE(controls.highBit6);
    EXPECT_FALSE(controls.ckopt);
    EXPECT_FALSE(controls.eesave);
    EXPECT_EQ(controls.bootSize.selected, 0);
    EXPECT_FALSE(controls.bootReset);
    EXPECT_FALSE(controls.bodLevel);
    EXPECT_FALSE(controls.bodEnable);
}

TEST(ConfigBytes, CrystalSourceReadReplacesAGroupAStartUpList) {
    ConfigControls controls = FreshControls(Atmega16()); // start-up list of group A
    DecodeLowByte(0x3F, controls);                       // clock select 1111, start-up bits 11
    EXPECT_EQ(controls.clockSource.selected, 12);
    EXPECT_EQ(controls.startUp.items, FilledList(StartUpTexts(StartUpGroup::D), 0).items);
    EXPECT_EQ(controls.startUp.selected, 7);
}

TEST(ConfigBytes, StartUp11OfAnInternalRcSourceIsNotComparedButTheRestIs) {
    ConfigControls controls = FreshControls(Atmega16()); // clock item 1, start-up item 2, boxes unchecked
    for (int startUp = 0; startUp < 3; ++startUp) {
        controls.startUp.selected = startUp;
        EXPECT_TRUE(LowByteMatches(0xF1, controls)) << startUp;
    }
    controls.bodEnable = true;
    EXPECT_FALSE(LowByteMatches(0xF1, controls));
}

TEST(ConfigBytes, ListWithoutSelectedItemGivesZeroBitsAndFailsTheCompare) {
    ConfigControls controls = FreshControls(Atmega16());
    controls.clockSource.selected = -1;
    EXPECT_EQ(EncodeLowByte(controls), 0xC0); // no clock select and no start-up bits
    EXPECT_FALSE(LowByteMatches(0xC0, controls));

    controls = FreshControls(Atmega16());
    controls.startUp.selected = -1;
    EXPECT_EQ(EncodeLowByte(controls), 0xC1);
    EXPECT_FALSE(LowByteMatches(0xC1, controls));
    EXPECT_TRUE(LowByteMatches(0xF1, controls)); // start-up 11 of group A is not compared

    controls = FreshControls(Atmega16());
    controls.bootSize.selected = -1;
    EXPECT_EQ(EncodeHighByte(controls), 0xD9);
    EXPECT_FALSE(HighByteMatches(0xD9, controls));

    controls = FreshControls(Lm201());
    controls.clockDoubling.selected = -1;
    EXPECT_EQ(EncodeSingleByte(controls), 0x14);
    EXPECT_FALSE(SingleByteMatches(0x15, controls));
    EXPECT_FALSE(SingleByteMatches(0x17, controls));
}

TEST(ConfigBytes, SingleByteWritesOf10And1E) {
    ConfigControls controls = FreshControls(Lm201());
    controls.clockSource.selected = 0;   // "Внешний генератор"
    controls.startUp.selected = 1;       // "Страница пользователя разрешена"
    controls.clockDoubling.selected = 0; // "Удвоение частоты разрешено (x2)"
    EXPECT_EQ(encodeConfigBytes(controls, Lm201()).low, 0x10);
    controls.clockSource.selected = 1;
    controls.startUp.selected = 0;
    controls.clockDoubling.selected = 1;
    controls.serialProgramming.selected = 0; // bit 0 is never written as 1
    EXPECT_EQ(encodeConfigBytes(controls, Lm201()).low, 0x1E);
}

} // namespace
} // namespace strizh::chips
