/*
 * Converts configuration controls to bytes and back, and checks whether bytes read from a chip
 * agree with the controls. Encoding, decoding and matching each choose their bytes by the chip's
 * configLayout, and the layout with an extended byte adds it to the work of the plain low and high
 * pair. A change to the meaning of a bit has to be made in all three directions. The start-up
 * items depend on the clock source, so the clock source is settled first wherever the low byte is
 * handled.
 */
#include "chips/ConfigBytes.h"

#include "chips/ConfigTables.h"

namespace strizh::chips {
namespace {

// A checked box is a programmed bit: 0.
std::uint8_t BitIfUnchecked(bool checked, int bit) {
    return checked ? 0 : static_cast<std::uint8_t>(1u << bit);
}

bool IsProgrammed(std::uint8_t value, int bit) {
    return ((value >> bit) & 1) == 0;
}

int StartUpBits(std::uint8_t low) {
    return (low >> 4) & 0x03;
}

// The item is not checked here, so the -1 of a list without a selection must be ruled out first,
// as EncodeLowByte does.
StartUpGroup GroupOf(int clockItem) {
    return ClockSources()[static_cast<std::size_t>(clockItem)].group;
}

// Groups A and C have no item for start-up bits 11.
bool HasStartUpItem(StartUpGroup group, int startUpBits) {
    return startUpBits != 3 || group == StartUpGroup::B || group == StartUpGroup::D;
}

// The start-up item a low byte names within its clock source's group, or -1 when it names none.
int StartUpItemFor(StartUpGroup group, std::uint8_t low) {
    const int bits = StartUpBits(low);
    if (!HasStartUpItem(group, bits)) {
        return -1;
    }
    // Group D has two sets of four items: bit 0 picks the set, the start-up bits the place in it.
    // A low byte ending in bits 10 1111 gives 2 + 4 * 1 = item 6.
    return group == StartUpGroup::D ? bits + 4 * (low & 0x01) : bits;
}

// Bit k of the 8051 single byte selects item one or zero of its list.
int SingleBitItem(std::uint8_t value, int bit, bool oneIsItemOne) {
    // With oneIsItemOne false the sense is turned round: a 0 bit gives item 1 and a 1 bit gives
    // item 0.
    const bool one = ((value >> bit) & 1) != 0;
    return one == oneIsItemOne ? 1 : 0;
}

// Bit of the 8051 single byte from a list; a list without a selected item gives 0.
std::uint8_t SingleBit(const ListState& list, int itemForOne, int bit) {
    return list.item() == itemForOne ? static_cast<std::uint8_t>(1u << bit) : 0;
}

} // namespace

ListState FilledList(std::span<const std::string_view> texts, int selected) {
    ListState list;
    list.items.assign(texts.begin(), texts.end());
    list.selected = selected;
    return list;
}

// Bit 5 is never set, so it always goes out as 0. All boxes unchecked with boot size item 3 give
// 0xD9 | 0x06 = 0xDF.
std::uint8_t EncodeHighByte(const ConfigControls& controls) {
    std::uint8_t value = BitIfUnchecked(controls.highBit7, 7) | BitIfUnchecked(controls.highBit6, 6) |
                         BitIfUnchecked(controls.ckopt, 4) | BitIfUnchecked(controls.eesave, 3) |
                         BitIfUnchecked(controls.bootReset, 0);
    // Without a selected boot size, bits 2..1 stay 00, the same as for item 0.
    const int bootSize = controls.bootSize.item();
    if (bootSize >= 0) {
        value |= static_cast<std::uint8_t>((bootSize & 0x03) << 1);
    }
    return value;
}

std::uint8_t EncodeLowByte(const ConfigControls& controls) {
    std::uint8_t value = BitIfUnchecked(controls.bodLevel, 7) | BitIfUnchecked(controls.bodEnable, 6);
    const int clockItem = controls.clockSource.item();
    if (clockItem < 0) {
        return value; // clock select 0000 and no start-up bits
    }
    value |= ClockSources()[static_cast<std::size_t>(clockItem)].clockSelect;
    const StartUpGroup group = GroupOf(clockItem);
    const int startUp = controls.startUp.item();
    // An item outside the group's list is left out; shifted by 4, an item 4 would land in bit 6,
    // which belongs to bodEnable.
    if (startUp < 0 || startUp >= static_cast<int>(StartUpTexts(group).size())) {
        return value;
    }
    // The reverse of StartUpItemFor: item 6 gives 6 % 4 = 2 in bits 5..4 and 6 / 4 = 1 in bit 0,
    // so 0x21. The OR can set bit 0 but not clear it, so the clock select of a group D source must
    // have it at 0.
    if (group == StartUpGroup::D) {
        value |= static_cast<std::uint8_t>(((startUp % 4) << 4) | (startUp / 4));
    } else {
        value |= static_cast<std::uint8_t>(startUp << 4);
    }
    return value;
}

// Bits 7..2 are always sent as 1. Both boxes unchecked give 0xFF; m103 alone checked gives 0xFD.
std::uint8_t EncodeExtendedByte(const ConfigControls& controls) {
    return 0xFC | BitIfUnchecked(controls.m103, 1) | BitIfUnchecked(controls.extendedWdton, 0);
}

// Start-up runs the other way from the two lists beside it: its item 0 sets the bit. Clock source
// 1, start-up 0 and clock doubling 1 give 0x08 | 0x04 | 0x02 = 0x0E.
std::uint8_t SingleByteView(const ConfigControls& controls) {
    return SingleBit(controls.clockSource, 1, 3) | SingleBit(controls.startUp, 0, 2) |
           SingleBit(controls.clockDoubling, 1, 1);
}

// Adds the constant bit 4, so the lists that give 0x0E are sent as 0x1E. The serialProgramming
// list is not consulted.
std::uint8_t EncodeSingleByte(const ConfigControls& controls) {
    return 0x10 | SingleByteView(controls);
}

// Bytes the layout does not have keep the values a fresh ConfigBytes starts with.
ConfigBytes encodeConfigBytes(const ConfigControls& controls, const ChipModel& chip) {
    ConfigBytes bytes;
    switch (chip.configLayout) {
    case ConfigLayout::Mcs51Single:
        bytes.low = EncodeSingleByte(controls);
        break;
    case ConfigLayout::AvrLowHighExtended:
        bytes.extended = EncodeExtendedByte(controls);
        [[fallthrough]];
    case ConfigLayout::AvrLowHigh:
        bytes.low = EncodeLowByte(controls);
        bytes.high = EncodeHighByte(controls);
        break;
    }
    return bytes;
}

// Bit 5 has no control and is dropped: 0xFF decoded and encoded again comes out as 0xDF.
void DecodeHighByte(std::uint8_t value, ConfigControls& controls) {
    controls.highBit7 = IsProgrammed(value, 7);
    controls.highBit6 = IsProgrammed(value, 6);
    controls.ckopt = IsProgrammed(value, 4);
    controls.eesave = IsProgrammed(value, 3);
    controls.bootReset = IsProgrammed(value, 0);
    controls.bootSize.selected = (value >> 1) & 0x03;
}

void DecodeLowByte(std::uint8_t value, ConfigControls& controls) {
    // The clock source comes first because its group decides both the texts of the start-up list
    // and how the start-up bits are read.
    const int clockItem = ClockSourceItemForSelect(value & 0x0F);
    const StartUpGroup group = GroupOf(clockItem);
    controls.clockSource.selected = clockItem;
    // Refilled as on a clock source change: item 0 first, which stays when the byte names none.
    controls.startUp = FilledList(StartUpTexts(group), 0);
    const int startUp = StartUpItemFor(group, value);
    if (startUp >= 0) {
        controls.startUp.selected = startUp;
    }
    controls.bodLevel = IsProgrammed(value, 7);
    controls.bodEnable = IsProgrammed(value, 6);
}

void DecodeExtendedByte(std::uint8_t value, ConfigControls& controls) {
    controls.extendedWdton = IsProgrammed(value, 0);
    controls.m103 = IsProgrammed(value, 1);
}

// Only selections change; the texts in the lists stay as they are. 0x1E selects item 1 for serial
// programming, clock doubling and clock source, and item 0 for start-up.
void DecodeSingleByte(std::uint8_t value, ConfigControls& controls) {
    controls.serialProgramming.selected = SingleBitItem(value, 0, false);
    controls.clockDoubling.selected = SingleBitItem(value, 1, true);
    controls.startUp.selected = SingleBitItem(value, 2, false);
    controls.clockSource.selected = SingleBitItem(value, 3, true);
}

// Controls that belong to bytes outside the chip's layout are left untouched.
void decodeConfigBytes(const ConfigBytes& bytes, const ChipModel& chip, ConfigControls& controls) {
    switch (chip.configLayout) {
    case ConfigLayout::Mcs51Single:
        DecodeSingleByte(bytes.low, controls);
        break;
    case ConfigLayout::AvrLowHighExtended:
        DecodeExtendedByte(bytes.extended, controls);
        [[fallthrough]];
    case ConfigLayout::AvrLowHigh:
        DecodeHighByte(bytes.high, controls);
        DecodeLowByte(bytes.low, controls);
        break;
    }
}

bool HighByteMatches(std::uint8_t value, const ConfigControls& controls) {
    return controls.highBit7 == IsProgrammed(value, 7) && controls.highBit6 == IsProgrammed(value, 6) &&
           controls.ckopt == IsProgrammed(value, 4) && controls.eesave == IsProgrammed(value, 3) &&
           controls.bootReset == IsProgrammed(value, 0) && controls.bootSize.item() == ((value >> 1) & 0x03);
}

// Compares by meaning, through the same lookups as DecodeLowByte, and not by encoding the controls
// again.
bool LowByteMatches(std::uint8_t value, const ConfigControls& controls) {
    if (controls.bodLevel != IsProgrammed(value, 7) || controls.bodEnable != IsProgrammed(value, 6)) {
        return false;
    }
    const int clockItem = ClockSourceItemForSelect(value & 0x0F);
    if (controls.clockSource.item() != clockItem) {
        return false;
    }
    const int startUp = StartUpItemFor(GroupOf(clockItem), value);
    // Start-up bits 11 in group A or C name no item the operator could select, so they are not
    // held against the controls.
    return startUp < 0 || controls.startUp.item() == startUp;
}

// Bits 7..2 are not compared, as no control stands for them.
bool ExtendedByteMatches(std::uint8_t value, const ConfigControls& controls) {
    return controls.m103 == IsProgrammed(value, 1) && controls.extendedWdton == IsProgrammed(value, 0);
}

// Bit 0 is not judged: its list only shows what the chip holds, and every write sends 0 there.
bool SingleByteMatches(std::uint8_t value, const ConfigControls& controls) {
    return controls.clockDoubling.item() == SingleBitItem(value, 1, true) &&
           controls.startUp.item() == SingleBitItem(value, 2, false) &&
           controls.clockSource.item() == SingleBitItem(value, 3, true);
}

// Bits without a control do not count, so a match does not mean equal bytes: a high byte of 0xFF
// matches controls that encode to 0xDF.
bool configBytesMatch(const ConfigBytes& bytes, const ChipModel& chip, const ConfigControls& controls) {
    switch (chip.configLayout) {
    case ConfigLayout::Mcs51Single:
        return SingleByteMatches(bytes.low, controls);
    case ConfigLayout::AvrLowHigh:
        return LowByteMatches(bytes.low, controls) && HighByteMatches(bytes.high, controls);
    case ConfigLayout::AvrLowHighExtended:
        return LowByteMatches(bytes.low, controls) && HighByteMatches(bytes.high, controls) &&
               ExtendedByteMatches(bytes.extended, controls);
    }
    // Reached only with a value outside the enumeration, as each layout returns above; it counts
    // as no match.
    return false;
}

} // namespace strizh::chips
