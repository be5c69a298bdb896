// The compare of only the addresses a file holds: which blocks it asks for, and which addresses it
// judges.
#include "engine/support/OperationRig.h"
#include "operations/RangedCompare.h"
#include "sim/SimChip.h"

#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using operations::ChipEraseEmptiesEeprom;
using operations::CompareEepromRanges;
using operations::CompareFlashRanges;
using operations::OperationStatus;
using Event = RecordingProgress::Event;

// Gives neighbouring addresses different values, for example 5 at address 0 and 18 at address 1.
// The pattern repeats every 256 bytes, so data read 128 bytes off differs at each position by
// 0x80.
std::uint8_t ChipByte(std::size_t address) {
    return static_cast<std::uint8_t>(address * 13 + 5);
}

// Builds the ranges from pairs of first address and end, where the end itself is not included:
// {0x150, 0x160} covers 16 bytes.
images::AddressRanges Ranges(std::initializer_list<images::AddressRanges::Range> list) {
    images::AddressRanges ranges;
    for (const auto& range : list) {
        ranges.add(range.first, range.end);
    }
    return ranges;
}

// An image as a file leaves it: the fill text everywhere, the chip's bytes where the file held data.
// The chip's memory holds other bytes everywhere, so only the ranges can match.
void ImageOfRanges(images::MemoryImage& image, std::span<std::uint8_t> memory, int size,
                   const images::AddressRanges& ranges) {
    FillImage(image, size, "FF");
    // Fills the whole chip memory, also outside the ranges, so that a compare which judges the
    // fill text there would report a mismatch.
    for (std::size_t a = 0; a < memory.size(); ++a) {
        memory[a] = ChipByte(a);
    }
    for (const auto& range : ranges.ranges()) {
        // The 64-bit counter can reach an end just past the highest 32-bit address without
        // wrapping; putByte itself takes 32-bit addresses, hence the cast.
        for (std::uint64_t a = range.first; a < range.end; ++a) {
            image.putByte(static_cast<std::uint32_t>(a), ChipByte(a));
        }
    }
}

// A file with a gap, data starting mid-block, a range across a block boundary and a lone byte.
const images::AddressRanges kFlashRanges = Ranges({{0x150, 0x160}, {0x1F0, 0x210}, {0x1000, 0x1001}});

// The 16 bytes at 0x150 lie in the block at 0x100, the range from 0x1F0 touches the blocks at
// 0x180 and 0x200, and the lone byte needs the block at 0x1000. That makes 4 blocks out of 16384 /
// 128 = 128.
TEST(CompareFlashRanges, ReadsOnlyTheBlocksThatHoldTheFileBytes) {
    OperationRig rig(1); // ATmega16: blocks of 64 words, 128 bytes
    ImageOfRanges(rig.flash, rig.simChip().flash(), rig.chip.flashBytes, kFlashRanges);
    const auto compare =
        CompareFlashRanges(rig.link, rig.chip, rig.flash, kFlashRanges, rig.progress, rig.button);

    EXPECT_EQ(compare.result.status, OperationStatus::Completed);
    EXPECT_EQ(compare.result.matched, true);
    EXPECT_EQ(compare.blocksRead, (std::vector<std::uint32_t>{0x100, 0x180, 0x200, 0x1000}));
    EXPECT_EQ(compare.memoryBlocks, 128);
    EXPECT_EQ(compare.bytesCompared, 0x10u + 0x20u + 1u);
    // Each block takes two reads, 0x20 for the low bytes and 0x28 for the high bytes. The packets
    // carry word addresses, high byte first, so byte address 0x180 becomes 0x00, 0xC0 and 0x1000
    // becomes 0x08, 0x00.
    EXPECT_EQ(rig.writes(),
              (std::vector<link::CommandPacket>{
                  link::packets::ProgrammingEnable(), Packet({0x20, 0x00, 0x80}), Packet({0x28, 0x00, 0x80}),
                  Packet({0x20, 0x00, 0xC0}), Packet({0x28, 0x00, 0xC0}), Packet({0x20, 0x01, 0x00}),
                  Packet({0x28, 0x01, 0x00}), Packet({0x20, 0x08, 0x00}), Packet({0x28, 0x08, 0x00}),
                  link::packets::LeaveProgramming()}));
    EXPECT_EQ(rig.log.lines, Lines({"Совпадение"}));
    EXPECT_TRUE(rig.button.toggledOnce());
    // The bar is cleared first, then given a range of 4, the blocks to be read rather than the 128
    // of the memory, and is cleared again at the end.
    EXPECT_EQ(rig.progress.events.front(), (Event{Event::Position, 0, 0}));
    EXPECT_EQ(rig.progress.events[1], (Event{Event::Range, 0, 4}));
    EXPECT_EQ(rig.progress.events.back(), (Event{Event::Position, 0, 0}));
}

// Checks both edges of each range: the first address and the last one inside count, the one before
// and the end do not. 0x1FF and 0x200 are neighbours in different blocks, so a range cut by a
// block boundary loses no byte.
TEST(CompareFlashRanges, JudgesExactlyTheAddressesOfTheRanges) {
    struct Case {
        std::uint32_t changed;                      // a chip byte made to differ from the image
        std::optional<std::uint32_t> firstMismatch; // what the compare reports
    };
    const Case cases[] = {
        {0x14F, std::nullopt}, {0x150, 0x150u},        {0x15F, 0x15Fu}, {0x160, std::nullopt},
        {0x1FF, 0x1FFu},       {0x200, 0x200u},        {0x20F, 0x20Fu}, {0x210, std::nullopt},
        {0x1000, 0x1000u},     {0x1001, std::nullopt},
    };
    for (const Case& c : cases) {
        OperationRig rig(1);
        ImageOfRanges(rig.flash, rig.simChip().flash(), rig.chip.flashBytes, kFlashRanges);
        // Flipping one bit of the chip's value gives a byte that is certain to differ from it.
        // Outside the ranges the change must go unnoticed.
        rig.flash.putByte(c.changed, static_cast<std::uint8_t>(ChipByte(c.changed) ^ 0x01));
        const auto compare =
            CompareFlashRanges(rig.link, rig.chip, rig.flash, kFlashRanges, rig.progress, rig.button);
        EXPECT_EQ(compare.result.firstMismatch, c.firstMismatch) << std::hex << c.changed;
        EXPECT_EQ(compare.result.matched, !c.firstMismatch.has_value()) << std::hex << c.changed;
    }
}

// Low bytes sit at even addresses and did arrive, but a block counts as unread when either half is
// missing. The mismatch is therefore put at 0x200, its first address inside the ranges, not at the
// first odd one. The blocks before it matched, so it is also the first mismatch overall.
TEST(CompareFlashRanges, AnUnreadBlockDiffersAtItsFirstAddressInTheRanges) {
    OperationRig rig(1);
    ImageOfRanges(rig.flash, rig.simChip().flash(), rig.chip.flashBytes, kFlashRanges);
    rig.adapter.holdBackReply({0x28, 0x01, 0x00}); // the high bytes of the block at 200h
    const auto compare =
        CompareFlashRanges(rig.link, rig.chip, rig.flash, kFlashRanges, rig.progress, rig.button);
    EXPECT_EQ(compare.result.status, OperationStatus::Completed);
    EXPECT_EQ(compare.result.failedTransfers, 1u);
    EXPECT_EQ(compare.result.firstMismatch, 0x200u);
}

// Two bytes on either side of 0x40 are enough to need two blocks of 64 bytes. This chip gets byte
// addresses: the second block is asked for as 0x40, not halved to a word address.
TEST(CompareFlashRanges, Lm202ReadsSixtyFourByteBlocks) {
    OperationRig rig(6);
    const images::AddressRanges ranges = Ranges({{0x3F, 0x41}});
    ImageOfRanges(rig.flash, rig.simChip().flash(), rig.chip.flashBytes, ranges);
    const auto compare = CompareFlashRanges(rig.link, rig.chip, rig.flash, ranges, rig.progress, rig.button);
    EXPECT_EQ(compare.result.matched, true);
    EXPECT_EQ(WritesStartingWith(rig.writes(), {0x20}),
              (std::vector<link::CommandPacket>{Packet({0x20, 0x00, 0x00}), Packet({0x20, 0x00, 0x40})}));
}

// The EEPROM is read in 64-byte blocks by byte address, so 0x1C0 goes out as 0x01, 0xC0 and its 64
// bytes need one packet. The false argument selects the EEPROM and not the user page.
TEST(CompareEepromRanges, ReadsOnlyTheBlocksThatHoldTheFileBytes) {
    OperationRig rig(1);
    const images::AddressRanges ranges = Ranges({{0x40, 0x41}, {0x1C0, 0x200}});
    ImageOfRanges(rig.eeprom, rig.simChip().eeprom(), rig.chip.eepromBytes, ranges);
    const auto compare =
        CompareEepromRanges(rig.link, rig.chip, false, rig.eeprom, ranges, rig.progress, rig.button);
    EXPECT_EQ(compare.result.matched, true);
    EXPECT_EQ(compare.memoryBlocks, 8);
    EXPECT_EQ(rig.writes(), (std::vector<link::CommandPacket>{
                                link::packets::ProgrammingEnable(), Packet({0xA0, 0x00, 0x40}),
                                Packet({0xA0, 0x01, 0xC0}), link::packets::LeaveProgramming()}));
    EXPECT_EQ(rig.log.lines, Lines({"Совпадение"}));

    // This byte comes before the one changed next, so a compare that looked outside the ranges
    // would report 0x41 instead of 0x1C5.
    rig.eeprom.putByte(0x41, 0x00); // outside the ranges
    rig.eeprom.putByte(0x1C5, 0x00);
    const auto changed =
        CompareEepromRanges(rig.link, rig.chip, false, rig.eeprom, ranges, rig.progress, rig.button);
    EXPECT_EQ(changed.result.firstMismatch, 0x1C5u);
}

// The user page command carries no address and returns the page in one exchange. Even a range that
// starts at 0x10 is therefore served by block 0, and the compare picks its 4 bytes out of the
// reply.
TEST(CompareEepromRanges, UserPageIsReadInItsOneExchange) {
    OperationRig rig(5); // ЛМ201
    const images::AddressRanges ranges = Ranges({{0x10, 0x14}});
    ImageOfRanges(rig.eeprom, rig.simChip().userPage(), rig.chip.userPageBytes, ranges);
    const auto compare =
        CompareEepromRanges(rig.link, rig.chip, true, rig.eeprom, ranges, rig.progress, rig.button);
    EXPECT_EQ(compare.result.matched, true);
    EXPECT_EQ(compare.blocksRead, (std::vector<std::uint32_t>{0}));
    EXPECT_EQ(WritesStartingWith(rig.writes(), {0x32}), (std::vector<link::CommandPacket>{Packet({0x32})}));
}

// EESAVE is bit 3 of the high byte, and 0 means that the EEPROM survives a chip erase. 0xD9 and
// 0x99 have the bit set, so the erase empties it; 0xD1 has it clear. For chip 5 the answer is
// false without any traffic.
TEST(ChipEraseEmptiesEeprom, FollowsEesaveOfTheHighByte) {
    struct Case {
        int chip;
        std::uint8_t high;
        bool emptied;
        std::size_t writes; // enable, high byte read, leave; none on an 8051-compatible chip
    };
    const Case cases[] = {{1, 0xD9, true, 3},
                          {1, 0xD1, false, 3},
                          {3, 0x99, true, 3},
                          {0, 0xD1, false, 3},
                          {5, 0xFF, false, 0}};
    for (const Case& c : cases) {
        OperationRig rig(c.chip);
        rig.simChip().setConfigByte(sim::ConfigByte::High, c.high);
        EXPECT_EQ(ChipEraseEmptiesEeprom(rig.link, rig.chip), c.emptied) << c.chip << " " << int{c.high};
        EXPECT_EQ(rig.writes().size(), c.writes) << c.chip;
    }
}

// An unread byte gives false, so a caller does not count on an empty EEPROM that may still hold
// old data.
TEST(ChipEraseEmptiesEeprom, AHighByteThatNeverArrivedDoesNotCount) {
    OperationRig rig(1);
    rig.adapter.holdBackReply({0x58, 0x08});
    EXPECT_FALSE(ChipEraseEmptiesEeprom(rig.link, rig.chip));
}

} // namespace
} // namespace strizh::testing
