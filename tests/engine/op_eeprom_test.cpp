/*
 * Runs the EEPROM read, compare and write operations against a simulated adapter and chip, and
 * judges them by what they leave behind: USB packets with their timeouts, image cells, log lines,
 * progress events and button events. A test picks a chip by index, prepares the image or the
 * chip's memory, then calls one of the rig's wrappers. The image, log, transcript and buttons
 * belong to the rig and carry over from call to call, so a second operation on the same rig starts
 * from what the first one left. Expected packets are spelled out byte by byte, so a change of
 * command order or address layout shows up here.
 */
#include "engine/support/OperationRig.h"
#include "images/HexText.h"
#include "operations/EepromOperations.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using operations::CompareEeprom;
using operations::EepromWriteSwitches;
using operations::OperationStatus;
using operations::ReadEeprom;
using operations::WriteEeprom;
using Event = RecordingProgress::Event;

// Expected as the second log line after a mismatch address, for the EEPROM and the user page
// alike.
constexpr const char* kRecommendation = "Рекомендация: уменьшите скорость работы SPI \"Установки\"";

// Inherits the base constructors, so EepromRig rig(1) takes a chip index as OperationRig does. The
// wrappers pass the rig's own members, which leaves a test free to alter the image, the chip or
// the link before a call and to inspect them after it.
struct EepromRig : OperationRig {
    using OperationRig::OperationRig;
    operations::OperationResult read(bool userPage = false) {
        return ReadEeprom(link, chip, userPage, eeprom, progress, button);
    }
    operations::OperationResult compare(bool userPage = false) {
        return CompareEeprom(link, chip, userPage, eeprom, progress, button);
    }
    // The default switches keep the image window visible, so a plain write() sends the cells the
    // test has just set. With the window hidden an EEPROM write depends on the image's file name
    // instead, as the user-page read test shows.
    operations::OperationResult write(EepromWriteSwitches switches = {.imageWindowVisible = true}) {
        return WriteEeprom(link, chip, eeprom, flash, switches, progress, {button, compareButton});
    }
    // Handed to the write alone, for the verify that may follow it: it is toggled when the verify
    // runs and has no events when programming enable is refused.
    RecordingButton compareButton;
};

// The counterpart of WritesStartingWith: drops the packets that begin with the given bytes. The
// list is taken by value, so the caller's transcript stays whole and calls can be nested to drop
// several commands. The leading bytes must not outnumber those of a packet, because std::equal
// reads as many from the packet as the list holds.
std::vector<link::CommandPacket> Without(std::vector<link::CommandPacket> writes,
                                         std::initializer_list<std::uint8_t> leading) {
    std::erase_if(writes, [&](const link::CommandPacket& p) {
        return std::equal(leading.begin(), leading.end(), p.begin());
    });
    return writes;
}

TEST(ReadEeprom, Atmega16ReadsEightBlocksIntoThirtyTwoLabelledRows) {
    EepromRig rig(1);
    for (std::size_t a = 0; a < 512; ++a) {
        rig.simChip().eeprom()[a] = static_cast<std::uint8_t>(a * 3);
    }
    const auto result = rig.read();
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_TRUE(result.showImageWindow);
    std::vector<sim::BulkStep> expected = {sim::Write(Packet({0xAC, 0x53}), 5000), sim::Read(5000)};
    // A block is 64 bytes, so 512 bytes take eight reads. The address is split into a high and a
    // low byte: block 5 starts at 0x140, giving 5 >> 2 = 1 and (5 & 3) * 64 = 0x40.
    for (int b = 0; b < 8; ++b) {
        expected.push_back(sim::Write(
            Packet({0xA0, static_cast<std::uint8_t>(b >> 2), static_cast<std::uint8_t>((b & 3) * 64), 0x00}),
            5000));
        expected.push_back(sim::Read(5000));
    }
    expected.push_back(sim::Write(Packet({0xAA, 0xAA}), 5000));
    expected.push_back(sim::Read(5000));
    EXPECT_EQ(rig.steps(), expected);
    EXPECT_EQ(rig.eeprom.rowCount(), 32);
    EXPECT_EQ(rig.eeprom.labelledRows(), 32);
    // The last cell shows that the eighth block landed at the end of the image: 0x1FF * 3 = 0x5FD,
    // cut to a byte is FD.
    EXPECT_EQ(rig.eeprom.cellText(0x1FF), images::FormatHexByte(static_cast<std::uint8_t>(0x1FF * 3)));
    EXPECT_FALSE(rig.eeprom.isEmpty());
    EXPECT_EQ(rig.log.lines, Lines({"Чтение выполнено"}));
    std::vector<Event> progress = {{Event::Range, 0, 8}};
    // Positions are block indexes counted from zero, so the bar gets to 7 of 8 before the closing
    // reset to 0.
    for (int b = 0; b < 8; ++b) {
        progress.push_back({Event::Position, b, 0});
    }
    progress.push_back({Event::Position, 0, 0});
    EXPECT_EQ(rig.progress.events, progress);
    EXPECT_TRUE(rig.button.toggledOnce());
}

// Labelling does not wait for the chip: the 256 rows are there although no block was read. The
// leave command still follows the refused enable, so the adapter is not left in programming mode.
TEST(ReadEeprom, RefusedEnableStillLabelsTheImage) {
    EepromRig rig(3);
    rig.adapter.removeChip();
    const auto result = rig.read();
    EXPECT_EQ(result.status, OperationStatus::EnableRefused);
    EXPECT_EQ(rig.log.lines, LinesThenHints({"Чтение..."}));
    EXPECT_EQ(rig.writes(), (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0xAA, 0xAA})}));
    EXPECT_EQ(rig.eeprom.rowCount(), 256);
    EXPECT_TRUE(rig.eeprom.isEmpty());
    EXPECT_TRUE(rig.button.toggledOnce());
}

TEST(ReadEeprom, ABlockThatNeverArrivedHoldsTheErasedValueAndIsNamed) {
    EepromRig rig(2);
    std::fill(rig.simChip().eeprom().begin(), rig.simChip().eeprom().end(), 0x33);
    // Only the reply to the block at 0xC0 is withheld. The cells on either side of it, 0xBF and
    // 0x100, must keep the chip's 0x33, which shows that the gap is exactly one block and that
    // reading goes on after it.
    rig.adapter.holdBackReply({0xA0, 0x00, 0xC0});
    const auto result = rig.read();
    EXPECT_EQ(result.firstUnread, 0xC0u);
    EXPECT_EQ(rig.log.lines,
              Lines({"Чтение выполнено", "Часть блоков не прочитана, первый непрочитанный адрес: c0h"}));
    EXPECT_EQ(rig.eeprom.cellText(0xBF), "33");
    EXPECT_EQ(rig.eeprom.cellText(0xC0), "FF");
    EXPECT_EQ(rig.eeprom.cellText(0xFF), "FF");
    EXPECT_EQ(rig.eeprom.cellText(0x100), "33");
}

TEST(ReadEeprom, UserPageLeavesFourRowsAndNoFileName) {
    EepromRig rig(5);
    // Values run from C0 to FF, since 0xC0 + 63 = 0xFF, so the first and the last cell tell
    // whether the page arrived whole and in order.
    for (std::size_t i = 0; i < 64; ++i) {
        rig.simChip().userPage()[i] = static_cast<std::uint8_t>(0xC0 + i);
    }
    // A name is set beforehand so that its clearing can be seen; the stopped write at the end of
    // this test depends on the name being gone.
    rig.eeprom.setFileName("/tmp/data.eep");
    const auto result = rig.read(true);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(rig.steps(),
              (std::vector<sim::BulkStep>{sim::Write(Packet({0xAC, 0x53}), 5000), sim::Read(5000),
                                          sim::Write(Packet({0x32}), 5000), sim::Read(5000),
                                          sim::Write(Packet({0xAA, 0xAA}), 5000), sim::Read(5000)}));
    EXPECT_EQ(rig.eeprom.rowCount(), 4);
    EXPECT_EQ(rig.eeprom.cellText(0), "C0");
    EXPECT_EQ(rig.eeprom.cellText(63), "FF");
    EXPECT_EQ(rig.eeprom.fileName(), "");
    // The bar's range is 0..1 and it never advances.
    EXPECT_EQ(rig.progress.events, (std::vector<Event>{{Event::Range, 0, 1}, {Event::Position, 0, 0}}));

    // A later EEPROM write with the window hidden has no file to reload.
    rig.log.lines.clear();
    // Log and transcript are emptied so that the checks below speak of the write alone.
    rig.bus.clearTranscript();
    const auto write = rig.write({.userPage = false, .verifyAfter = true, .imageWindowVisible = false});
    EXPECT_EQ(write.status, OperationStatus::Stopped);
    EXPECT_EQ(rig.log.lines, Lines({"HEX-массив пуст"}));
    EXPECT_TRUE(rig.steps().empty());
}

TEST(ReadEeprom, TheUserPageSwitchCountsOnlyOnChipsWithAUserPage) {
    struct Case {
        int chip;
        bool switchOn;
        int rows;
        std::size_t blockReads;
        std::size_t userPageReads;
    };
    // Rows hold 16 bytes and blocks 64, so 128 rows are 2048 bytes in 32 reads. A user page is 4
    // rows from a single 0x32 command and no 0xA0. Chip 1 has no user page, and its ticked switch
    // changes nothing: 512 bytes, 8 block reads.
    const Case cases[] = {
        {5, true, 4, 0, 1}, {5, false, 128, 32, 0}, {1, true, 32, 8, 0},
        {6, true, 4, 0, 1}, {6, false, 256, 64, 0},
    };
    for (const Case& c : cases) {
        EepromRig rig(c.chip);
        rig.read(c.switchOn);
        SCOPED_TRACE(std::string(rig.chip.labelText) + (c.switchOn ? " ticked" : ""));
        EXPECT_EQ(rig.eeprom.rowCount(), c.rows);
        EXPECT_EQ(WritesStartingWith(rig.writes(), {0xA0}).size(), c.blockReads);
        EXPECT_EQ(WritesStartingWith(rig.writes(), {0x32}).size(), c.userPageReads);
    }
}

TEST(CompareEeprom, ReportsTheFirstDifferenceOnly) {
    EepromRig rig(1);
    // The simulated chip's EEPROM starts out as FF, so an image full of FF matches it and only the
    // cells changed below can differ.
    FillImage(rig.eeprom, 512, "FF");
    rig.eeprom.setCellText(0x100, "00");
    rig.eeprom.setCellText(0x1F0, "00");
    const auto result = rig.compare();
    EXPECT_EQ(result.firstMismatch, 0x100u);
    EXPECT_EQ(rig.log.lines, Lines({"Ошибка сравнения по адресу: 100h", kRecommendation}));
    EXPECT_TRUE(rig.button.toggledOnce());
}

// Compare goes by byte value, not by cell text. The write decides by text, which is why the same
// lower-case cell is sent again there.
TEST(CompareEeprom, MatchesUpperAndLowerCaseTextsAlike) {
    EepromRig rig(1);
    FillImage(rig.eeprom, 512, "ff");
    const auto result = rig.compare();
    EXPECT_EQ(result.matched, true);
    EXPECT_EQ(rig.log.lines, Lines({"Совпадение"}));
    // The bar is set to 0 once before the block loop and twice after it, so position 0 appears
    // four times in all, counting block 0.
    std::vector<Event> progress = {{Event::Range, 0, 8}, {Event::Position, 0, 0}};
    for (int b = 0; b < 8; ++b) {
        progress.push_back({Event::Position, b, 0});
    }
    progress.push_back({Event::Position, 0, 0});
    progress.push_back({Event::Position, 0, 0});
    EXPECT_EQ(rig.progress.events, progress);
}

// The row labels are laid out before the image is found empty, so 256 rows appear although the
// operation stops without sending a packet.
TEST(CompareEeprom, EmptyImageStopsAfterLabellingIt) {
    EepromRig rig(3);
    const auto result = rig.compare();
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_EQ(rig.log.lines, Lines({"HEX-массив пуст"}));
    EXPECT_EQ(rig.eeprom.rowCount(), 256);
    EXPECT_TRUE(rig.steps().empty());
}

TEST(CompareEeprom, UserPageComparesSixtyFourBytes) {
    EepromRig rig(6);
    FillImage(rig.eeprom, 128, "FF");
    rig.eeprom.setCellText(0x40, "00"); // past the user page: not compared
    EXPECT_EQ(rig.compare(true).matched, true);
    EXPECT_EQ(rig.eeprom.rowCount(), 4);
    // Unlike the user-page read, the compare does move the bar to 1 before the resets.
    EXPECT_EQ(rig.progress.events, (std::vector<Event>{{Event::Range, 0, 1},
                                                       {Event::Position, 0, 0},
                                                       {Event::Position, 1, 0},
                                                       {Event::Position, 0, 0},
                                                       {Event::Position, 0, 0}}));
    // 0x3F is the last byte of the page: together with the ignored change at 0x40 it pins the
    // limit at exactly 64 bytes.
    rig.eeprom.setCellText(0x3F, "00");
    EXPECT_EQ(rig.compare(true).firstMismatch, 0x3Fu);
}

TEST(CompareEeprom, AUserPageThatNeverArrivedIsAMismatchAtZero) {
    EepromRig rig(5);
    // The image holds FF, the value an unread block is given on reading. The mismatch at 0 proves
    // that a missing reply is not taken for an erased page.
    FillImage(rig.eeprom, 64, "FF");
    rig.adapter.holdBackReply({0x32});
    const auto result = rig.compare(true);
    EXPECT_EQ(result.firstMismatch, 0u);
    EXPECT_EQ(rig.log.lines, Lines({"Ошибка сравнения по адресу: 0h", kRecommendation}));
}

TEST(WriteEeprom, AvrSendsOnlyTheBytesWhoseTextDiffers) {
    EepromRig same(2);
    FillImage(same.eeprom, 512, "FF");
    EXPECT_EQ(same.write().status, OperationStatus::Completed);
    // Without enable and leave, the eight block reads remain: the write first reads the chip and
    // finds nothing to send.
    EXPECT_EQ(Without(Without(same.writes(), {0xAC, 0x53}), {0xAA, 0xAA}).size(), 8u);
    EXPECT_TRUE(WritesStartingWith(same.writes(), {0xC0}).empty());
    EXPECT_EQ(same.log.lines, Lines({"Программирование выполнено"}));

    EepromRig twoBytes(2);
    FillImage(twoBytes.eeprom, 512, "FF");
    // The higher address is set first, yet the packets are expected in address order. 0x1F0
    // travels as high byte 01 and low byte F0.
    twoBytes.eeprom.setCellText(0x1F0, "12");
    twoBytes.eeprom.setCellText(0x05, "A5");
    twoBytes.write();
    EXPECT_EQ(WritesStartingWith(twoBytes.writes(), {0xC0}),
              (std::vector<link::CommandPacket>{Packet({0xC0, 0x00, 0x05, 0xA5}),
                                                Packet({0xC0, 0x01, 0xF0, 0x12})}));
    EXPECT_EQ(twoBytes.simChip().eeprom()[0x1F0], 0x12);
    EXPECT_EQ(twoBytes.simChip().eeprom()[0x05], 0xA5);
}

TEST(WriteEeprom, AvrByteWritesWaitOneSecondAndFollowTheWholeRead) {
    EepromRig rig(1);
    FillImage(rig.eeprom, 512, "FF");
    rig.eeprom.setCellText(0, "00");
    rig.write();
    const auto steps = rig.steps();
    // Each packet is a write and a read step: 2 for enable, 16 for the eight blocks, 2 for the one
    // byte and 2 for leave. The byte write therefore stands at index 18, right after the whole
    // read.
    ASSERT_EQ(steps.size(), 2u + 16u + 2u + 2u);
    EXPECT_EQ(steps[18], sim::Write(Packet({0xC0, 0x00, 0x00, 0x00}), 1000));
    EXPECT_EQ(steps[19], sim::Read(1000));
    // The bar runs over every address, sent or not.
    EXPECT_EQ(rig.progress.events.front(), (Event{Event::Range, 0, 512}));
    // One range event, a position for each of the 512 addresses and the closing reset.
    EXPECT_EQ(rig.progress.events.size(), 1u + 512u + 1u);
}

// The chip's byte becomes the text "FF", which differs from "ff", so the cell is sent although its
// value is already there. The verify compares values and finds a match.
TEST(WriteEeprom, LowerCaseCellIsWrittenAgainYetComparesEqual) {
    EepromRig rig(1);
    FillImage(rig.eeprom, 512, "FF");
    rig.eeprom.setCellText(0x10, "ff");
    const auto result = rig.write({.verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(WritesStartingWith(rig.writes(), {0xC0}),
              (std::vector<link::CommandPacket>{Packet({0xC0, 0x00, 0x10, 0xFF})}));
    EXPECT_EQ(result.matched, true);
    EXPECT_EQ(rig.log.lines, Lines({"Совпадение"}));
}

TEST(WriteEeprom, AvrBlockThatNeverArrivedHasAllItsBytesSent) {
    EepromRig rig(1);
    FillImage(rig.eeprom, 512, "FF");
    // What the chip holds from 0x40 to 0x7F stays unknown, so all 64 bytes must go out, even
    // though the image holds FF there and the chip does too. Skipping them could leave old data
    // behind a write reported as done.
    rig.adapter.holdBackReply({0xA0, 0x00, 0x40});
    rig.write();
    const auto bytes = WritesStartingWith(rig.writes(), {0xC0});
    ASSERT_EQ(bytes.size(), 64u);
    EXPECT_EQ(bytes.front(), Packet({0xC0, 0x00, 0x40, 0xFF}));
    EXPECT_EQ(bytes.back(), Packet({0xC0, 0x00, 0x7F, 0xFF}));
    EXPECT_EQ(rig.log.lines,
              Lines({"Программирование выполнено", "Во время операции были ошибки обмена с программатором"}));
}

TEST(WriteEeprom, Mcs51WritesEveryByteInThirtyTwoBytePages) {
    EepromRig rig(5);
    FillImage(rig.eeprom, 2048, "FF");
    for (std::uint32_t a = 0; a < 2048; a += 7) {
        rig.eeprom.putByte(a, static_cast<std::uint8_t>(a));
    }
    rig.write();
    const auto pages = WritesStartingWith(rig.writes(), {0xC0});
    ASSERT_EQ(pages.size(), 64u);
    // Packet layout: command, high address byte, low address byte, zeros up to offset 31, then 32
    // data bytes. Page 9 starts at 288 = 0x120, so its address bytes are 01 and 20.
    for (std::size_t p = 0; p < 64; ++p) {
        const auto address = static_cast<std::uint32_t>(p * 32);
        ASSERT_EQ(pages[p][1], address >> 8);
        ASSERT_EQ(pages[p][2], address & 0xFF);
        ASSERT_TRUE(
            std::all_of(pages[p].begin() + 3, pages[p].begin() + 32, [](std::uint8_t b) { return b == 0; }));
        for (std::uint32_t i = 0; i < 32; ++i) {
            ASSERT_EQ(pages[p][32 + i], rig.eeprom.byteAt(address + i));
        }
    }
    EXPECT_TRUE(WritesStartingWith(rig.writes(), {0xA0}).empty()); // no read first
    for (std::uint32_t a = 0; a < 2048; ++a) {
        ASSERT_EQ(rig.simChip().eeprom()[a], rig.eeprom.byteAt(a)) << a;
    }
}

TEST(WriteEeprom, UserPageGoesOutInTwoHalves) {
    EepromRig rig(6);
    FillImage(rig.eeprom, 64, "00");
    for (std::uint32_t i = 0; i < 64; ++i) {
        rig.eeprom.putByte(i, static_cast<std::uint8_t>(i + 1));
    }
    // The window is hidden, and the bytes put into the image above are still the ones that go out
    // in user-page mode.
    const auto result = rig.write({.userPage = true, .verifyAfter = true, .imageWindowVisible = false});
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.matched, true);
    // The second byte of the command numbers the half, 1 or 2. Data sits at offset 32 as in an
    // EEPROM page, so the second half begins with the value 33.
    link::CommandPacket first = Packet({0x52, 0x01});
    link::CommandPacket second = Packet({0x52, 0x02});
    for (std::uint8_t i = 0; i < 32; ++i) {
        first[32 + i] = static_cast<std::uint8_t>(i + 1);
        second[32 + i] = static_cast<std::uint8_t>(i + 33);
    }
    const auto steps = rig.steps();
    // Enable takes steps 0 and 1, the halves 2 to 5, and leave 6 and 7. The verify comes after
    // that, with its own enable.
    ASSERT_GE(steps.size(), 8u);
    EXPECT_EQ(steps[2], sim::Write(first, 1000));
    EXPECT_EQ(steps[4], sim::Write(second, 1000));
    EXPECT_EQ(steps[6], sim::Write(Packet({0xAA, 0xAA}), 5000));
    EXPECT_EQ(WritesStartingWith(rig.writes(), {0x32}).size(), 1u); // the verify, in user-page mode
    for (std::size_t i = 0; i < 64; ++i) {
        ASSERT_EQ(rig.simChip().userPage()[i], i + 1);
    }
    EXPECT_TRUE(rig.compareButton.toggledOnce());
}

// The user page holds 64 bytes: a file opened for it with data at 64 or beyond is refused before
// anything is sent; the same file's data below 64 alone would be written.
TEST(WriteEeprom, UserPageRefusesAFileWithDataPastItsEnd) {
    EepromRig rig(6);
    FillImage(rig.eeprom, 64, "00");
    // Only 64 cells are filled; the file's address range is what reveals the data beyond them. It
    // starts at 0 and runs past 64, so the first address outside the page is 64, logged as 40h.
    images::AddressRanges fileData;
    fileData.add(0, 66);
    rig.eeprom.setFileData(fileData);
    rig.eeprom.setEmpty(false);
    const auto result = rig.write({.userPage = true, .verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(result.refusal, operations::WriteRefusal::DataPastChip);
    EXPECT_EQ(result.firstPastChip, std::optional<std::uint64_t>(64));
    EXPECT_EQ(rig.log.lines, Lines({"Файл содержит данные за пределами памяти микросхемы, начиная с адреса: 40h",
                                    "Микросхема не запрограммирована"}));
    EXPECT_TRUE(rig.steps().empty());
}

TEST(WriteEeprom, InvalidCellStopsBeforeTheEnable) {
    EepromRig rig(1);
    FillImage(rig.eeprom, 512, "FF");
    // G is not a hex digit. The cells are checked before programming enable, so one bad cell keeps
    // the whole image from the chip, while the button is still switched off and on again.
    rig.eeprom.setCellText(0x23, "G1");
    const auto result = rig.write({.verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_EQ(rig.log.lines, Lines({"Ошибка в HEX-массиве по адресу: 23h"}));
    EXPECT_TRUE(rig.steps().empty());
    EXPECT_TRUE(rig.button.toggledOnce());
}

// After a refused enable the verify result stays unset rather than failed, and the compare button
// is left alone. After an accepted one the verify has its own status beside that of the write.
TEST(WriteEeprom, VerifyRunsOnlyAfterAnAcceptedEnable) {
    EepromRig refused(1);
    FillImage(refused.eeprom, 512, "12");
    refused.adapter.removeChip();
    const auto noVerify = refused.write({.verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(noVerify.status, OperationStatus::EnableRefused);
    EXPECT_FALSE(noVerify.verify.has_value());
    EXPECT_EQ(refused.log.lines, LinesThenHints({"Программирование..."}));
    EXPECT_EQ(refused.writes(),
              (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0xAA, 0xAA})}));
    EXPECT_TRUE(refused.compareButton.events.empty());

    EepromRig accepted(1);
    FillImage(accepted.eeprom, 512, "12");
    const auto verified = accepted.write({.verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(verified.verify, OperationStatus::Completed);
    EXPECT_EQ(verified.matched, true);
    EXPECT_EQ(accepted.log.lines, Lines({"Совпадение"}));
}

// Chip 1 has no user page, so the switch is ignored for the write and the verify. The image
// differs from the erased chip in every cell, hence 512 byte commands and none of the user-page
// kind.
TEST(WriteEeprom, SwitchLeftTickedOnAnAvrChipWritesTheEeprom) {
    EepromRig rig(1);
    FillImage(rig.eeprom, 512, "12");
    const auto result = rig.write({.userPage = true, .verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(result.matched, true);
    EXPECT_TRUE(WritesStartingWith(rig.writes(), {0x52}).empty());
    EXPECT_EQ(WritesStartingWith(rig.writes(), {0xC0}).size(), 512u);
    EXPECT_EQ(rig.eeprom.rowCount(), 32);
}

// The connection is checked ahead of the button, unlike an invalid cell, which stops the write
// after the button has been toggled. Three calls in a row are expected to leave the message in the
// log once.
TEST(EepromOperations, NotConnectedTouchesNoButton) {
    EepromRig rig(5);
    FillImage(rig.eeprom, 2048, "12");
    rig.link.connected = false;
    EXPECT_EQ(rig.read().status, OperationStatus::NotConnected);
    EXPECT_EQ(rig.compare().status, OperationStatus::NotConnected);
    EXPECT_EQ(rig.write().status, OperationStatus::NotConnected);
    EXPECT_EQ(rig.log.lines, Lines({"USB программатор не подключен! Проверьте подключение"}));
    EXPECT_TRUE(rig.button.events.empty());
    EXPECT_TRUE(rig.steps().empty());
}

} // namespace
} // namespace strizh::testing
