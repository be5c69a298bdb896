/*
 * Checks how ReadFlash turns a chip's memory into cell texts of the image and how CompareFlash
 * reads the chip again and holds it against those texts. Most chips here are read in 128-byte
 * blocks, a 0x20 request for the low bytes of 64 words and a 0x28 request for the high ones, while
 * chip 6 takes 0x20 requests alone. Both operations label the image for the chip's size first,
 * then enable programming, read and leave the mode. The tests pin packets, addresses, progress and
 * log lines, and what becomes of the image when a reply is lost or enable is refused.
 */
#include "engine/support/OperationRig.h"
#include "operations/FlashOperations.h"

#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using operations::CompareFlash;
using operations::OperationStatus;
using operations::ReadFlash;
using Event = RecordingProgress::Event;

TEST(ReadFlash, Atmega128SendsLowThenHighRequestsForEveryBlock) {
    OperationRig rig(3);
    const auto result = ReadFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_TRUE(result.showImageWindow);
    EXPECT_EQ(result.bytesRead, 131072u);
    const auto writes = rig.writes();
    // 131072 bytes in blocks of 128 make 1024 blocks, with two requests each, plus one enable and
    // one leave packet.
    ASSERT_EQ(writes.size(), 1u + 2048u + 1u);
    for (int b = 0; b < 1024; ++b) {
        // The address counts words, 64 to a block: block 5 gives 320, sent as 01 40. The last
        // block gives 0xFFC0, which still fits 16 bits, where a byte address of this chip would
        // not.
        const auto word = static_cast<std::uint16_t>(b * 64);
        const auto high = static_cast<std::uint8_t>(word >> 8);
        const auto low = static_cast<std::uint8_t>(word & 0xFF);
        // Index 0 is the enable packet, so block b sits at 1 + 2b and 2 + 2b. Block 1023 takes
        // 2047 and 2048, leaving 2049 for the leave packet.
        ASSERT_EQ(writes[static_cast<std::size_t>(1 + 2 * b)], Packet({0x20, high, low})) << b;
        ASSERT_EQ(writes[static_cast<std::size_t>(2 + 2 * b)], Packet({0x28, high, low})) << b;
    }
    EXPECT_EQ(rig.flash.rowCount(), 8192);
    EXPECT_EQ(rig.flash.labelledRows(), 8192);
    // Rows count from 1 and hold 16 bytes, so the label of row 8192 is 8191 * 16 = 0x1FFF0.
    EXPECT_EQ(rig.flash.rowLabel(8192), "0x1fff0");
    EXPECT_FALSE(rig.flash.isEmpty());
    EXPECT_EQ(rig.log.lines, Lines({"Чтение выполнено"}));
}

TEST(ReadFlash, BlockRequestsAndRepliesWaitFiveSecondsEach) {
    OperationRig rig(1);
    ReadFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    const auto steps = rig.steps();
    ASSERT_GE(steps.size(), 6u);
    // Steps 0 and 1 are the enable packet and its reply.
    EXPECT_EQ(steps[2], sim::Write(Packet({0x20, 0x00, 0x00}), 5000));
    EXPECT_EQ(steps[3], sim::Read(5000));
    EXPECT_EQ(steps[4], sim::Write(Packet({0x28, 0x00, 0x00}), 5000));
    EXPECT_EQ(steps[5], sim::Read(5000));
    // The second block starts at byte 0x80, which is word 0x40.
    EXPECT_EQ(steps[6], sim::Write(Packet({0x20, 0x00, 0x40}), 5000));
}

TEST(ReadFlash, Lm202SendsOnlyLowByteRequestsWithByteAddresses) {
    OperationRig rig(6);
    ReadFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    const auto writes = rig.writes();
    EXPECT_EQ(WritesStartingWith(writes, {0x28}).size(), 0u);
    const auto requests = WritesStartingWith(writes, {0x20});
    // 512 requests of 64 bytes cover 32768 bytes. The addresses advance by 0x40 bytes, so the last
    // is 511 * 64 = 0x7FC0.
    ASSERT_EQ(requests.size(), 512u);
    EXPECT_EQ(requests[1], Packet({0x20, 0x00, 0x40}));
    EXPECT_EQ(requests[511], Packet({0x20, 0x7F, 0xC0}));
    EXPECT_EQ(rig.flash.rowCount(), 2048);
}

TEST(ReadFlash, StoresTheLowByteOfAWordFirst) {
    OperationRig rig(1);
    rig.simChip().flash()[0] = 0x0C; // the word 0x940C at word address 0
    rig.simChip().flash()[1] = 0x94;
    // The last byte of the 16 KB, the high half of the last word, guards against an error at the
    // end of the range.
    rig.simChip().flash()[0x3FFF] = 0x5A;
    ReadFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    EXPECT_EQ(rig.flash.cellText(0), "0C");
    EXPECT_EQ(rig.flash.cellText(1), "94");
    // A byte the test did not set reads back as FF, the simulator's initial content for this chip.
    EXPECT_EQ(rig.flash.cellText(2), "FF");
    EXPECT_EQ(rig.flash.cellText(0x3FFF), "5A");
}

TEST(ReadFlash, ProgressRunsOneStepPerBlockAndEndsAtZero) {
    OperationRig rig(1);
    ReadFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    // 16 KB make 128 blocks. Positions run from 0 to 127, so the end of the range is never shown
    // before the bar returns to 0.
    std::vector<Event> expected = {{Event::Range, 0, 128}};
    for (int b = 0; b < 128; ++b) {
        expected.push_back({Event::Position, b, 0});
    }
    expected.push_back({Event::Position, 0, 0});
    EXPECT_EQ(rig.progress.events, expected);
    EXPECT_TRUE(rig.button.toggledOnce());
}

TEST(ReadFlash, RefusedEnableRelabelsTheImageButKeepsItsTexts) {
    OperationRig rig(1);
    rig.adapter.removeChip();
    // A text placed beforehand shows whether a failed read wipes what the image held.
    rig.flash.setCellText(5, "AB");
    const auto result = ReadFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    EXPECT_EQ(result.status, OperationStatus::EnableRefused);
    EXPECT_FALSE(result.showImageWindow);
    EXPECT_EQ(rig.log.lines, LinesThenHints({"Чтение..."}));
    EXPECT_EQ(rig.writes(), (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0xAA, 0xAA})}));
    // The 1024 rows of 16 bytes are set up although nothing was read, so the labelling must not
    // depend on enable.
    EXPECT_EQ(rig.flash.rowCount(), 1024);
    EXPECT_EQ(rig.flash.labelledRows(), 1024);
    EXPECT_EQ(rig.flash.cellText(5), "AB");
    // The image still counts as empty with a text in cell 5: emptiness is not worked out from the
    // cell texts, and a refused read must not mark the image as filled.
    EXPECT_TRUE(rig.flash.isEmpty());
    EXPECT_TRUE(rig.button.toggledOnce());
}

TEST(ReadFlash, ABlockThatNeverArrivedHoldsTheErasedValueAndIsNamed) {
    // ЛМ101 erases to 0x00; the block before the lost one holds other bytes, which must not
    // leak into it.
    OperationRig rig(0);
    // 0x77 differs from the erased 0x00, so bytes that were read and bytes that were filled in can
    // be told apart.
    for (std::size_t a = 0; a < rig.simChip().flash().size(); ++a) {
        rig.simChip().flash()[a] = 0x77;
    }
    rig.adapter.holdBackReply({0x28, 0x00, 0x80}); // the high bytes of block 2
    const auto result = ReadFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.failedTransfers, 1u);
    // The address is that of the block, 2 * 128 = 0x100, not of the first missing high byte at
    // 0x101.
    EXPECT_EQ(result.firstUnread, 0x100u);
    EXPECT_EQ(rig.log.lines,
              Lines({"Чтение выполнено", "Часть блоков не прочитана, первый непрочитанный адрес: 100h"}));
    EXPECT_EQ(rig.flash.cellText(0xFF), "77");
    // The whole block holds the erased value, including the low bytes whose reply did arrive: half
    // a block is not kept.
    for (std::uint32_t a = 0x100; a < 0x180; ++a) {
        ASSERT_EQ(rig.flash.cellText(a), "00") << a;
    }
    // One lost reply does not end the read; the next block is stored as usual.
    EXPECT_EQ(rig.flash.cellText(0x180), "77");
}

TEST(CompareFlash, MatchesRightAfterARead) {
    OperationRig rig(2);
    for (std::size_t a = 0; a < rig.simChip().flash().size(); ++a) {
        // The value depends on both address bytes: 0x0005 gives 0x05 but 0x0105 gives 0x04, so
        // blocks 256 bytes apart are not alike.
        rig.simChip().flash()[a] = static_cast<std::uint8_t>(a ^ (a >> 8));
    }
    ReadFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    // Drops the packets of the read, so that the count at the end covers the comparison alone.
    rig.bus.clearTranscript();
    // The read has already toggled the rig's own button, which would spoil toggledOnce, so the
    // comparison gets a fresh button and progress recorder.
    RecordingButton compareButton;
    RecordingProgress progress;
    const auto result = CompareFlash(rig.link, rig.chip, rig.flash, progress, compareButton);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.matched, true);
    EXPECT_FALSE(result.firstMismatch.has_value());
    EXPECT_EQ(rig.log.lines, Lines({"Совпадение"}));
    EXPECT_TRUE(compareButton.toggledOnce());
    // Position 0 after the start line, then a full read, then back to 0.
    ASSERT_GE(progress.events.size(), 3u);
    EXPECT_EQ(progress.events[0], (Event{Event::Position, 0, 0}));
    EXPECT_EQ(progress.events[1], (Event{Event::Range, 0, 64}));
    EXPECT_EQ(progress.events.back(), (Event{Event::Position, 0, 0}));
    // 8 KB make 64 blocks of two requests, 128 in all, framed by enable and leave.
    EXPECT_EQ(rig.writes().size(), 1u + 128u + 1u);
}

TEST(CompareFlash, ReportsTheFirstDifferingAddressAndTheRecommendation) {
    OperationRig rig(1);
    // FF in each cell equals the untouched chip, which leaves the two cells changed below as the
    // differences.
    FillImage(rig.flash, rig.chip.flashBytes, "FF");
    rig.flash.setCellText(0x1F0, "00");
    rig.flash.setCellText(0x2000, "00"); // a later difference does not change the address
    const auto result = CompareFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    EXPECT_EQ(result.matched, false);
    EXPECT_EQ(result.firstMismatch, 0x1F0u);
    // The address appears as lower-case hex without leading zeros, 0x1F0 as 1f0h.
    EXPECT_EQ(rig.log.lines, Lines({"Ошибка сравнения по адресу: 1f0h",
                                    "Рекомендация: уменьшите скорость работы SPI \"Установки\""}));
}

TEST(CompareFlash, ComparesTextsNotValues) {
    struct Case {
        const char* cell;
        std::uint8_t chipByte;
        bool equal;
    };
    // Letter case is ignored, but the text needs exactly two digits: "f" fails against 0x0F
    // although its value is the same, an empty cell does not stand for 00, and a trailing space
    // counts as a difference.
    const Case cases[] = {
        {"0F", 0x0F, true}, {"0f", 0x0F, true}, {"ff", 0xFF, true},   {"f", 0x0F, false},
        {"", 0x00, false},  {"00", 0x00, true}, {"0F ", 0x0F, false},
    };
    for (const Case& c : cases) {
        OperationRig rig(1);
        FillImage(rig.flash, rig.chip.flashBytes, "FF");
        rig.flash.setCellText(0x10, c.cell);
        rig.simChip().flash()[0x10] = c.chipByte;
        const auto result = CompareFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
        // The quotes make an empty cell or a trailing space visible in the failure message.
        EXPECT_EQ(result.matched, c.equal) << '"' << c.cell << '"';
    }
}

TEST(CompareFlash, LargerImageIsComparedOnlyOverTheChipsMemory) {
    OperationRig rig(1);
    FillImage(rig.flash, 131072, "FF");
    rig.flash.setCellText(0x4000, "12"); // past ATmega16's 16 KB
    const auto result = CompareFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    EXPECT_EQ(result.matched, true);
    // The row count shrinks to the chip's 1024 rows, while the text at 0x4000, the first address
    // beyond them, is kept.
    EXPECT_EQ(rig.flash.rowCount(), 1024);
    EXPECT_EQ(rig.flash.cellText(0x4000), "12");
}

TEST(CompareFlash, EmptyImageStopsBeforeAnyPacket) {
    OperationRig rig(1);
    // An old line in the log shows that the comparison clears it before writing its own.
    rig.log.lines = {"earlier"};
    const auto result = CompareFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_EQ(rig.log.lines, Lines({"HEX-массив пуст"}));
    // The check for an empty image comes before programming enable, so there is no mode to leave
    // either. The rows are relabelled and the button toggled all the same.
    EXPECT_TRUE(rig.steps().empty());
    EXPECT_EQ(rig.flash.rowCount(), 1024);
    EXPECT_TRUE(rig.button.toggledOnce());
}

TEST(CompareFlash, RefusedEnableLeavesTheHintsAlone) {
    OperationRig rig(1);
    FillImage(rig.flash, rig.chip.flashBytes, "FF");
    rig.adapter.removeChip();
    rig.log.lines = {"earlier"};
    const auto result = CompareFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    EXPECT_EQ(result.status, OperationStatus::EnableRefused);
    // No value means that nothing was compared; a caller must not take it for a mismatch, which is
    // false.
    EXPECT_FALSE(result.matched.has_value());
    // The start line is absent here, unlike after a refused ReadFlash, and the earlier line is
    // gone.
    EXPECT_EQ(rig.log.lines, EnableFailureLines());
    EXPECT_EQ(rig.writes(), (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0xAA, 0xAA})}));
}

TEST(CompareFlash, ABlockThatNeverArrivedIsAMismatchAtItsFirstAddress) {
    OperationRig rig(6);
    FillImage(rig.flash, rig.chip.flashBytes, "FF");
    rig.adapter.holdBackReply({0x20, 0x01, 0x40}); // block 5, bytes 0x140..0x17F
    const auto lost = CompareFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button);
    EXPECT_EQ(lost.matched, false);
    EXPECT_EQ(lost.firstMismatch, 0x140u);
    // The lost block is recorded as unread as well, but the log names it just once, as the
    // mismatch.
    EXPECT_EQ(lost.firstUnread, 0x140u);
    EXPECT_EQ(rig.log.lines, Lines({"Ошибка сравнения по адресу: 140h",
                                    "Рекомендация: уменьшите скорость работы SPI \"Установки\""}));

    // A real difference before the lost block is the first address that differs.
    OperationRig earlier(6);
    FillImage(earlier.flash, earlier.chip.flashBytes, "FF");
    // 0x20 lies below the lost block at 0x140, so the result must follow address order and not
    // give lost blocks precedence.
    earlier.flash.setCellText(0x20, "00");
    earlier.adapter.holdBackReply({0x20, 0x01, 0x40});
    EXPECT_EQ(CompareFlash(earlier.link, earlier.chip, earlier.flash, earlier.progress, earlier.button)
                  .firstMismatch,
              0x20u);
}

} // namespace
} // namespace strizh::testing
