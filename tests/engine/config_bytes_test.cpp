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
