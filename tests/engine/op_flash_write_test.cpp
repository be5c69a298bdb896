/*
 * Runs WriteFlash against a simulated adapter and chip, and checks the packets sent, the log
 * lines, the button and progress events and the bytes that end up in the chip. A test builds a
 * WriteRig for a chip index, fills the image, then sets chip state or faults, and calls write(),
 * which runs the whole operation before it returns. That setup has to come first, because the
 * checks afterwards read what the rig recorded during the call. Packets {0xAC, 0x53} and {0xAA,
 * 0xAA} open and close a programming session, and what lies between them shows which pages went
 * out.
 */
#include "engine/support/OperationRig.h"
#include "operations/FlashOperations.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using operations::FlashWriteButtons;
using operations::FlashWriteSwitches;
using operations::OperationStatus;
using operations::WriteFlash;
using Event = RecordingProgress::Event;

// Erase and verify are off, so the recorded packets belong to the write alone. The window counts
// as visible because a hidden one makes the write reload the image, which would discard the cells
// a test has filled. skipErasedPages keeps its default, and the tests that expect blank pages to
// be sent depend on that.
constexpr FlashWriteSwitches kAsShown{.eraseFirst = false, .verifyAfter = false, .imageWindowVisible = true};

// Adds separate buttons for the erase and compare steps, so a test can tell which steps ran from
// which button was toggled.
struct WriteRig : OperationRig {
    using OperationRig::OperationRig;
    operations::OperationResult write(const FlashWriteSwitches& switches = kAsShown) {
        // The EEPROM image is passed as well, because a reload of the Flash image also changes its
        // state. The buttons go by position: write, erase, compare.
        return WriteFlash(link, chip, flash, eeprom, switches, progress,
                          {button, eraseButton, compareButton});
    }
    RecordingButton eraseButton;
    RecordingButton compareButton;
};

// Page loads and page writes in the order they were sent: (page-load code, page number).
struct PageWrite {
    int code;
    int number;
    bool operator==(const PageWrite&) const = default;
};

// Rebuilds the page sequence from raw packets by pairing each page write with the latest page load
// before it. It looks at the first two bytes alone, so test images must not have a data packet
// that begins with 48 40 or 4C 40: it would be taken for a command.
std::vector<PageWrite> PageWrites(const std::vector<link::CommandPacket>& writes) {
    std::vector<PageWrite> pages;
    // Stays -1 until a page load is seen, so a page write sent without one shows up as a wrong
    // code in the comparison.
    int code = -1;
    for (const auto& packet : writes) {
        if (packet[0] == 0x48 && packet[1] == 0x40) {
            code = packet[2];
        } else if (packet[0] == 0x4C && packet[1] == 0x40) {
            // The page number travels high byte first: 0x01, 0xFB is 1 * 256 + 251 = page 507.
            pages.push_back({code, packet[2] * 256 + packet[3]});
        }
    }
    return pages;
}

TEST(WriteFlash, Atmega16ImageOfErasedBytesSendsNoPage) {
    WriteRig rig(1);
    FillImage(rig.flash, rig.chip.flashBytes, "FF");
    const auto result = rig.write();
    EXPECT_EQ(result.status, OperationStatus::Completed);
    // The session is still opened and closed when there is no page to send.
    EXPECT_EQ(rig.writes(), (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0xAA, 0xAA})}));
    EXPECT_EQ(rig.log.lines, Lines({"Программирование выполнено"}));
    EXPECT_TRUE(rig.button.toggledOnce());
    EXPECT_TRUE(rig.eraseButton.events.empty());
    EXPECT_TRUE(rig.compareButton.events.empty());
    // One step per page, skipped or not, then back to 0.
    std::vector<Event> expected = {{Event::Range, 0, 128}, {Event::Position, 0, 0}};
    // Position 0 comes twice in a row, once after the range is set and once for page 0. The last
    // page reports 127, not 128.
    for (int p = 0; p < 128; ++p) {
        expected.push_back({Event::Position, p, 0});
    }
    expected.push_back({Event::Position, 0, 0});
    EXPECT_EQ(rig.progress.events, expected);
}

TEST(WriteFlash, Lm101SendsOnlyThePageThatHoldsData) {
    WriteRig rig(0);
    // The erased value of this chip is 0x00, so a page of zeros counts as blank here, where the
    // ATmega16 needs FF.
    FillImage(rig.flash, rig.chip.flashBytes, "00");
    // Pages are 64 bytes here, so 0x41 = 64 + 1 is byte 1 of page 1. That gives data[1] and page
    // number 0x00, 0x01 in the expected packets.
    rig.flash.setCellText(0x41, "12");
    rig.write();
    link::CommandPacket data{};
    data[1] = 0x12;
    // The whole exchange is compared, replies included: every packet is followed by the read of
    // its reply before the next one goes out. A page takes three packets: load header, data, page
    // write.
    EXPECT_EQ(rig.steps(), (std::vector<sim::BulkStep>{
                               sim::Write(Packet({0xAC, 0x53}), 5000),
                               sim::Read(5000),
                               sim::Write(Packet({0x48, 0x40, 0x00}), 1000),
                               sim::Read(1000),
                               sim::Write(data, 1000),
                               sim::Read(1000),
                               sim::Write(Packet({0x4C, 0x40, 0x00, 0x01}), 30000),
                               sim::Read(30000),
                               sim::Write(Packet({0xAA, 0xAA}), 5000),
                               sim::Read(5000),
                           }));
    EXPECT_EQ(rig.simChip().flash()[0x41], 0x12);
}

TEST(WriteFlash, Lm201WritesEveryPageEvenWhenBlank) {
    WriteRig rig(5);
    FillImage(rig.flash, rig.chip.flashBytes, "FF");
    rig.write();
    const auto pages = PageWrites(rig.writes());
    // An assertion that ends the test, since the loop below indexes up to 191.
    ASSERT_EQ(pages.size(), 192u);
    for (int p = 0; p < 192; ++p) {
        ASSERT_EQ(pages[static_cast<std::size_t>(p)], (PageWrite{5, p}));
    }
}

// A caller that knows the Flash is erased lets the 8051 chips leave out the pages of only the
// erased value: the one page with data goes out, exactly as the AVR chips send it. Without it,
// every page.
TEST(WriteFlash, Mcs51ChipsSkipErasedPagesOnlyWhenTheCallerKnowsTheFlashIsErased) {
    for (const int chipIndex : {5, 6}) {
        WriteRig rig(chipIndex);
        FillImage(rig.flash, rig.chip.flashBytes, "FF");
        rig.flash.setCellText(0x41, "12");
        FlashWriteSwitches erased = kAsShown;
        erased.skipErasedPages = true;
        EXPECT_EQ(rig.write(erased).status, OperationStatus::Completed);
        link::CommandPacket data{};
        // The other 63 bytes of the page go out as the image holds them, FF, not as zeros.
        data.fill(0xFF);
        data[1] = 0x12;
        EXPECT_EQ(rig.steps(), (std::vector<sim::BulkStep>{
                                   sim::Write(Packet({0xAC, 0x53}), 5000),
                                   sim::Read(5000),
                                   sim::Write(Packet({0x48, 0x40, 0x05}), 1000),
                                   sim::Read(1000),
                                   sim::Write(data, 1000),
                                   sim::Read(1000),
                                   sim::Write(Packet({0x4C, 0x40, 0x00, 0x01}), 30000),
                                   sim::Read(30000),
                                   sim::Write(Packet({0xAA, 0xAA}), 5000),
                                   sim::Read(5000),
                               }))
            << chipIndex;
        EXPECT_EQ(rig.simChip().flash()[0x41], 0x12);
        EXPECT_EQ(rig.log.lines, Lines({"Программирование выполнено"}));

        // A second rig starts with a fresh chip and an empty transcript, so the pages counted
        // below come from the write without the switch.
        WriteRig every(chipIndex);
        FillImage(every.flash, every.chip.flashBytes, "FF");
        every.flash.setCellText(0x41, "12");
        every.write();
        EXPECT_EQ(PageWrites(every.writes()).size(), static_cast<std::size_t>(every.chip.flashPageCount))
            << chipIndex;
    }
}

TEST(WriteFlash, Lm102SplitFollowsTheHighByteReadAtTheStartOfThePages) {
    WriteRig rig(4);
    // This byte decides where the application area ends. With 0x9F there are 508 application pages
    // of 256 bytes, ending at 508 * 256 = 0x1FC00, and 16 boot pages of 64 bytes in the remaining
    // 0x400.
    rig.simChip().setConfigByte(sim::ConfigByte::High, 0x9F);
    FillImage(rig.flash, rig.chip.flashBytes, "5A");
    rig.flash.setCellText(0x1FC00, "B0"); // first byte of the boot area
    rig.write();
    const auto writes = rig.writes();
    // The byte is read right after the enable, before the first page, because the page layout
    // depends on it.
    EXPECT_EQ(writes[1], Packet({0x58, 0x08, 0x00, 0x00}));
    const auto pages = PageWrites(writes);
    ASSERT_EQ(pages.size(), 508u + 16u);
    EXPECT_EQ(pages[507], (PageWrite{7, 507}));
    // Boot pages have their own load code, 8 instead of 7, and their numbering restarts at 0.
    EXPECT_EQ(pages[508], (PageWrite{8, 0}));
    EXPECT_EQ(pages[523], (PageWrite{8, 15}));
    // The header of the first boot page is followed by one data packet from 0x1FC00.
    const auto bootHeader =
        std::find(writes.begin(), writes.end(), Packet({0x48, 0x40, 0x08})) - writes.begin();
    EXPECT_EQ(writes[static_cast<std::size_t>(bootHeader) + 1][0], 0xB0);
    EXPECT_EQ(writes[static_cast<std::size_t>(bootHeader) + 2], Packet({0x4C, 0x40, 0x00, 0x00}));
    // Two progress runs: the application pages, then the boot pages.
    const auto ranges = std::count_if(rig.progress.events.begin(), rig.progress.events.end(),
                                      [](const Event& e) { return e.kind == Event::Range; });
    EXPECT_EQ(ranges, 2);
    EXPECT_NE(std::find(rig.progress.events.begin(), rig.progress.events.end(), Event{Event::Range, 0, 508}),
              rig.progress.events.end());
    EXPECT_NE(std::find(rig.progress.events.begin(), rig.progress.events.end(), Event{Event::Range, 0, 16}),
              rig.progress.events.end());
    // The two addresses lie on either side of the split: the first boot byte and the last
    // application byte. A wrong offset at the change of page size would show here.
    EXPECT_EQ(rig.simChip().flash()[0x1FC00], 0xB0);
    EXPECT_EQ(rig.simChip().flash()[0x1FBFF], 0x5A);
}

TEST(WriteFlash, Lm102SkipsPagesOfZeros) {
    WriteRig rig(4);
    rig.simChip().setConfigByte(sim::ConfigByte::High, 0x99); // boot size bits 00: 480 + 128 pages
    FillImage(rig.flash, rig.chip.flashBytes, "00");
    // The boot area now starts at 480 * 256 = 0x1E000. With the split of the previous test this
    // address would be in application page 480, so the expected {8, 0} also proves that the byte
    // was used.
    rig.flash.setCellText(0x1E000, "01"); // the first boot page
    rig.write();
    EXPECT_EQ(PageWrites(rig.writes()), (std::vector<PageWrite>{{8, 0}}));
}

TEST(WriteFlash, Lm102WritesNothingWhenItsHighByteNeverArrived) {
    WriteRig rig(4);
    FillImage(rig.flash, rig.chip.flashBytes, "5A");
    // Without the high byte the split between application and boot pages is unknown, so no page
    // can be addressed and the write stops.
    rig.adapter.holdBackReply({0x58, 0x08});
    const auto result = rig.write({.eraseFirst = false, .verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_FALSE(result.verify.has_value());
    EXPECT_TRUE(PageWrites(rig.writes()).empty());
    // The session is closed even when the write gives up in the middle.
    EXPECT_EQ(rig.writes().back(), Packet({0xAA, 0xAA}));
    EXPECT_EQ(rig.log.lines, Lines({"Программирование...", "ERR\n"}));
    EXPECT_TRUE(rig.button.toggledOnce());
}

TEST(WriteFlash, InvalidCellStopsBeforeAnyPacket) {
    WriteRig rig(1);
    FillImage(rig.flash, rig.chip.flashBytes, "FF");
    rig.flash.setCellText(0x1A3, "G0");
    // Erase is requested on purpose. The image is checked before the erase, so a bad cell does not
    // cost the chip its contents.
    const auto result = rig.write({.eraseFirst = true, .verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_EQ(rig.log.lines, Lines({"Ошибка в HEX-массиве по адресу: 1a3h"}));
    EXPECT_TRUE(rig.steps().empty());
    EXPECT_TRUE(rig.button.toggledOnce());
}

TEST(WriteFlash, EmptyCellsAreZeroBytes) {
    WriteRig lm101(0); // a page of empty cells is a page of the erased value 0x00: skipped
    // The image has an extent but no cell text, which differs from an image marked empty: its
    // cells are read as 0x00.
    lm101.flash.setEmpty(false);
    images::SetExtent(lm101.flash, lm101.chip.flashBytes);
    lm101.write();
    EXPECT_TRUE(PageWrites(lm101.writes()).empty());

    WriteRig atmega16(1); // written as zeros
    atmega16.flash.setEmpty(false);
    images::SetExtent(atmega16.flash, atmega16.chip.flashBytes);
    atmega16.write();
    // The erased value here is FF, so zeros are data and all 128 pages must be sent.
    EXPECT_EQ(PageWrites(atmega16.writes()).size(), 128u);
    EXPECT_TRUE(std::all_of(atmega16.simChip().flash().begin(), atmega16.simChip().flash().end(),
                            [](std::uint8_t b) { return b == 0x00; }));
}

TEST(WriteFlash, HiddenWindowWithoutFileEndsWithTheEmptyImageLine) {
    WriteRig rig(1);
    FillImage(rig.flash, rig.chip.flashBytes, "12");
    // Marked as not empty first, so the check at the end can pass only if the write changed it.
    rig.eeprom.setEmpty(false);
    // The hidden window makes the write reload the image from its file. There is none, so the
    // filled cells are not used, and the requested erase is not reached either.
    const auto result = rig.write({.eraseFirst = true, .verifyAfter = true, .imageWindowVisible = false});
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_EQ(rig.log.lines, Lines({"HEX-массив пуст"}));
    EXPECT_TRUE(rig.steps().empty());
    EXPECT_TRUE(rig.eeprom.isEmpty()); // the reload marks the other image empty
}

TEST(WriteFlash, VerifyRunsOnlyAfterAnAcceptedEnable) {
    WriteRig refused(1);
    FillImage(refused.flash, refused.chip.flashBytes, "12");
    refused.adapter.removeChip();
    const auto noVerify =
        refused.write({.eraseFirst = false, .verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(noVerify.status, OperationStatus::EnableRefused);
    EXPECT_FALSE(noVerify.verify.has_value());
    EXPECT_EQ(refused.log.lines, LinesThenHints({"Программирование..."}));
    // The leave packet is sent after a refused enable too, and nothing else goes out in between.
    EXPECT_EQ(refused.writes(),
              (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0xAA, 0xAA})}));
    EXPECT_TRUE(refused.compareButton.events.empty());

    WriteRig accepted(1);
    FillImage(accepted.flash, accepted.chip.flashBytes, "12");
    const auto verified =
        accepted.write({.eraseFirst = false, .verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(verified.status, OperationStatus::Completed);
    // verify holds the compare's own status and matched its finding. A compare can complete and
    // still find a difference, so succeeded() is checked separately.
    EXPECT_EQ(verified.verify, OperationStatus::Completed);
    EXPECT_EQ(verified.matched, true);
    EXPECT_TRUE(verified.succeeded());
    EXPECT_EQ(accepted.log.lines, Lines({"Совпадение"}));
    EXPECT_TRUE(accepted.compareButton.toggledOnce());
    // The compare's own enable follows the write's leave.
    const auto writes = accepted.writes();
    EXPECT_EQ(WritesStartingWith(writes, {0xAC, 0x53}).size(), 2u);
    // As many reads as the chip has pages. The image bytes are 0x12, so no data packet is counted
    // by mistake.
    EXPECT_EQ(WritesStartingWith(writes, {0x20}).size(), 128u);
}

TEST(WriteFlash, VerifyOnAChipThatWasNotErasedFindsTheDifference) {
    WriteRig rig(1);
    // Programming can only clear bits: 0x0F in the chip and F0 in the image leave 0x00, so the
    // compare stops matching at 0x10.
    rig.simChip().flash()[0x10] = 0x0F; // a bit that programming cannot set again
    FillImage(rig.flash, rig.chip.flashBytes, "F0");
    const auto result = rig.write({.eraseFirst = false, .verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(result.matched, false);
    EXPECT_EQ(result.firstMismatch, 0x10u);
    EXPECT_FALSE(result.succeeded());
}

TEST(WriteFlash, EraseFirstRunsTheEraseWithItsOwnFrame) {
    WriteRig rig(1);
    // Same chip state as in the previous test. The erase turns 0x0F into 0xFF first, after which
    // F0 can be programmed and the compare matches.
    rig.simChip().flash()[0x10] = 0x0F;
    FillImage(rig.flash, rig.chip.flashBytes, "F0");
    const auto result = rig.write({.eraseFirst = true, .verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(result.matched, true);
    EXPECT_TRUE(rig.eraseButton.toggledOnce());
    const auto writes = rig.writes();
    ASSERT_GE(writes.size(), 4u);
    EXPECT_EQ(writes[0], Packet({0xAC, 0x53}));
    EXPECT_EQ(writes[1], Packet({0xAC, 0x80, 0x00, 0x00, 0x01}));
    // The erase closes its session before the write opens its own, so the two enables are
    // separated by a leave.
    EXPECT_EQ(writes[2], Packet({0xAA, 0xAA}));
    EXPECT_EQ(writes[3], Packet({0xAC, 0x53}));
}

TEST(WriteFlash, RefusedEraseOfAnOlderLm101WritesNothing) {
    WriteRig rig(0);
    rig.simChip().setSignature(sim::kOlderLm101Signature);
    // With this signature and low byte the erase is refused. The first log line gives the
    // condition: such chips need the internal RC clock.
    rig.simChip().setConfigByte(sim::ConfigByte::Low, 0xEF);
    FillImage(rig.flash, rig.chip.flashBytes, "12");
    const auto result = rig.write({.eraseFirst = true, .verifyAfter = true, .imageWindowVisible = true});
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_FALSE(result.verify.has_value());
    EXPECT_EQ(result.refusal, operations::WriteRefusal::NotErased);
    EXPECT_EQ(rig.log.lines,
              Lines({"В микросхемах с маркировкой 1443 (партия 8) и ранее, запись блокировочной "
                     "информации возможна только в режиме тактирования от внутреннего RC генератора",
                     "Flash-память не запрограммирована"}));
    EXPECT_TRUE(PageWrites(rig.writes()).empty());
    // The single enable is the erase's. The write does not open a session on a chip that was not
    // erased, and the refusal field tells this stop from the others.
    EXPECT_EQ(WritesStartingWith(rig.writes(), {0xAC, 0x53}).size(), 1u);
    EXPECT_TRUE(rig.button.toggledOnce());
}

TEST(WriteFlash, NotConnectedTouchesNoButton) {
    WriteRig rig(1);
    FillImage(rig.flash, rig.chip.flashBytes, "12");
    rig.link.connected = false;
    EXPECT_EQ(rig.write().status, OperationStatus::NotConnected);
    EXPECT_EQ(rig.log.lines, Lines({"USB программатор не подключен! Проверьте подключение"}));
    // The connection is checked before the button is touched, unlike the stops above, which toggle
    // it once.
    EXPECT_TRUE(rig.button.events.empty());
    EXPECT_TRUE(rig.steps().empty());
}

TEST(WriteFlash, FailedTransfersAreNotHiddenByTheCompletionLine) {
    WriteRig rig(1);
    FillImage(rig.flash, rig.chip.flashBytes, "12");
    // The page 5 write itself goes out and its reply is lost, so the failure is counted while the
    // remaining pages continue.
    rig.adapter.holdBackReply({0x4C, 0x40, 0x00, 0x05});
    const auto result = rig.write();
    // Completed means that the run reached its end, not that each transfer worked. Callers have to
    // look at failedTransfers as well.
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.failedTransfers, 1u);
    EXPECT_EQ(rig.log.lines,
              Lines({"Программирование выполнено", "Во время операции были ошибки обмена с программатором"}));
    // Every page was still sent.
    EXPECT_EQ(PageWrites(rig.writes()).size(), 128u);
}

// One page-load header fails to go out; the page's data begins like an adapter command. The data
// never reaches the adapter (it would run as that command), the page is left unwritten and said
// so, and the verify finds it. The chip's configuration, lock and EEPROM stay as they were.
TEST(WriteFlash, PageDataNeverRunsAsACommandAfterAFailedHeader) {
    const std::vector<std::vector<std::uint8_t>> commands = {
        {0xAC, 0xA8, 0x00, 0x2D}, // high configuration byte
        {0xAC, 0xE0, 0x00, 0x00}, // lock byte
        {0xC0, 0x00, 0x10, 0x55}, // EEPROM byte
        {0x52, 0x01},             // user page half
    };
    constexpr std::uint32_t kPage = 5;
    for (const auto& command : commands) {
        SCOPED_TRACE(::testing::PrintToString(command));
        WriteRig rig(1); // ATmega16: 128-byte pages in two data packets
        FillImage(rig.flash, rig.chip.flashBytes, "12");
        // 5 * 128 = 640, or 0x280, the first byte of the page whose header will fail.
        const std::uint32_t first = kPage * 128;
        // One data packet long, so the command bytes stand at the very start of the page's first
        // packet, where the adapter would read a command. The second half of the page keeps 0x12.
        std::vector<std::uint8_t> data(64, 0x00);
        std::copy(command.begin(), command.end(), data.begin());
        rig.flash.putBytes(first, data);
        const std::uint8_t high = rig.simChip().readConfig(sim::ConfigByte::High);
        const std::uint8_t lock = rig.simChip().readLock();
        const std::vector<std::uint8_t> eeprom(rig.simChip().eeprom().begin(), rig.simChip().eeprom().end());
        // The fault counts matching packets from 1, so page 5 is the sixth header. This holds
        // because the image has no blank page that would be skipped.
        rig.bus.injectFault(sim::TransferFault{}.onWrites().forCommand({0x48, 0x40}).at(kPage + 1));

        const auto result = rig.write({.eraseFirst = false, .verifyAfter = true, .imageWindowVisible = true});

        for (const link::CommandPacket& packet : rig.writes()) {
            EXPECT_FALSE(std::equal(command.begin(), command.end(), packet.begin()));
        }
        // The page write has to be left out along with the data, since no load preceded it for
        // this page.
        EXPECT_TRUE(WritesStartingWith(rig.writes(), {0x4C, 0x40, 0x00, kPage}).empty());
        EXPECT_EQ(result.pagesNotWritten, 1);
        EXPECT_EQ(result.firstUnwritten, first);
        EXPECT_EQ(result.matched, false);
        // The page still reads FF while the image begins with a command byte, so the first
        // difference is the first byte of the page.
        EXPECT_EQ(result.firstMismatch, first);
        EXPECT_FALSE(result.succeeded());
        EXPECT_EQ(rig.simChip().readConfig(sim::ConfigByte::High), high);
        EXPECT_EQ(rig.simChip().readLock(), lock);
        EXPECT_TRUE(std::equal(eeprom.begin(), eeprom.end(), rig.simChip().eeprom().begin()));
        EXPECT_EQ(rig.simChip().flash()[first], 0xFF);
        // The next page is written normally: one failed header costs its own page and does not end
        // the run.
        EXPECT_EQ(rig.simChip().flash()[first + 128], 0x12);
    }
}

// The write's own lines name the page left unwritten.
TEST(WriteFlash, APageLeftUnwrittenIsNamedUnderTheCompletionLine) {
    WriteRig rig(1);
    FillImage(rig.flash, rig.chip.flashBytes, "12");
    // The third header belongs to page 2, and 2 * 128 = 256 gives the 100h in the last log line.
    rig.bus.injectFault(sim::TransferFault{}.onWrites().forCommand({0x48, 0x40}).at(3));
    const auto result = rig.write();
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(rig.log.lines, Lines({"Программирование выполнено",
                                    "Во время операции были ошибки обмена с программатором",
                                    "Часть страниц не записана, первая незаписанная по адресу: 100h"}));
}

} // namespace
} // namespace strizh::testing
