/*
 * Checks the command protocol between the engine and the adapter: the exact bytes and timeouts of
 * the packets, how replies are judged, and what happens when a transfer fails. A call on the link
 * normally becomes one bulk write and one bulk read, which the simulated bus records as steps for
 * comparison. LoadFlashPage differs: its header announces data packets, each with a reply of its
 * own, so both sides must agree on how many are still to come. Faults are injected before the
 * call, and the log then shows either ERR lines or the longer block of hints.
 */
#include "link/Transactions.h"
#include "support/LinkFixture.h"

#include <functional>
#include <vector>

namespace strizh::link {
namespace {

using sim::BulkStep;
using sim::Read;
using sim::Write;
using testing::Packet;

class Transactions : public testing::LinkFixture {};

TEST_F(Transactions, EveryCommandGoesOutByteExactWithItsTimeouts) {
    const std::array<std::uint8_t, 32> half = {0x11, 0x22, 0x33};
    struct Case {
        const char* name;
        std::function<void(AdapterLink&)> send;
        CommandPacket packet;
        int writeTimeout;
        int readTimeout;
    };
    // The half-page commands put their header at the start of the 64-byte packet and the 32 data
    // bytes in its upper half, from index 32. The rest of half is 00, so three bytes are enough to
    // show where the data begins.
    CommandPacket eepromPage = Packet({0xC0, 0x01, 0x20});
    eepromPage[32] = 0x11;
    eepromPage[33] = 0x22;
    eepromPage[34] = 0x33;
    CommandPacket userHalf = Packet({0x52, 0x02});
    userHalf[32] = 0x11;
    userHalf[33] = 0x22;
    userHalf[34] = 0x33;
    // Addresses go out high byte first: 0x01FF is sent as 01 FF. An extended erase allows 5000 ms
    // for the write but 300000 ms, five minutes, for the reply. Its last argument, 5 in the 8051
    // cases, does not show in the packet, while ChipErase puts its 3 at index 4.
    const std::vector<Case> cases = {
        {"ProgrammingEnable", [](auto& l) { (void)ProgrammingEnable(l); }, Packet({0xAC, 0x53}), 5000, 5000},
        {"LeaveProgramming", [](auto& l) { LeaveProgramming(l); }, Packet({0xAA, 0xAA}), 5000, 5000},
        {"ResetTarget", [](auto& l) { ResetTarget(l); }, Packet({0xAA, 0xBB}), 5000, 5000},
        {"SetIspClock", [](auto& l) { SetIspClock(l, 0xA7); }, Packet({0xBB, 0xBB, 0xA7}), 5000, 5000},
        {"SetTargetClock", [](auto& l) { SetTargetClock(l, 0xB4); }, Packet({0xBB, 0xCC, 0xB4}), 5000, 5000},
        {"SetCoreMode Avr", [](auto& l) { SetCoreMode(l, chips::ChipFamily::Avr); },
         Packet({0xEE, 0xEE, 0xEE, 0xEE}), 1000, 1000},
        {"SetCoreMode Mcs51", [](auto& l) { SetCoreMode(l, chips::ChipFamily::Mcs51); }, Packet({0xEE, 0xEE}), 1000,
         1000},
        {"ReadFlashBlock low", [](auto& l) { ReadFlashBlock(l, 0x20, 0x0040); }, Packet({0x20, 0x00, 0x40}), 5000,
         5000},
        {"ReadFlashBlock high", [](auto& l) { ReadFlashBlock(l, 0x28, 0x0040); }, Packet({0x28, 0x00, 0x40}), 5000,
         5000},
        {"ReadEepromBlock", [](auto& l) { ReadEepromBlock(l, 0x0FC0); }, Packet({0xA0, 0x0F, 0xC0, 0x00}), 5000,
         5000},
        {"ReadLowConfigByte", [](auto& l) { ReadLowConfigByte(l); }, Packet({0x50, 0x00}), 1000, 1000},
        {"ReadHighConfigByte", [](auto& l) { ReadHighConfigByte(l); }, Packet({0x58, 0x08}), 1000, 1000},
        {"ReadExtendedConfigByte", [](auto& l) { ReadExtendedConfigByte(l); }, Packet({0x50, 0x08}), 1000, 1000},
        {"ReadLockBits", [](auto& l) { ReadLockBits(l); }, Packet({0x58, 0x00}), 1000, 1000},
        {"ReadSignature", [](auto& l) { ReadSignature(l); }, Packet({0x30}), 1000, 1000},
        {"WriteFlashPage", [](auto& l) { WriteFlashPage(l, 0x01FF); }, Packet({0x4C, 0x40, 0x01, 0xFF}), 30000,
         30000},
        {"WriteEepromByte", [](auto& l) { WriteEepromByte(l, 0x0123, 0x5A); }, Packet({0xC0, 0x01, 0x23, 0x5A}),
         1000, 1000},
        {"WriteEepromPage", [&](auto& l) { WriteEepromPage(l, 0x0120, half); }, eepromPage, 1000, 1000},
        {"WriteLowConfigByte", [](auto& l) { WriteLowConfigByte(l, 0xE1); }, Packet({0xAC, 0xA0, 0x00, 0xE1}), 1000,
         1000},
        {"WriteHighConfigByte", [](auto& l) { WriteHighConfigByte(l, 0x99); }, Packet({0xAC, 0xA8, 0x00, 0x99}), 1000,
         1000},
        {"WriteExtendedConfigByte", [](auto& l) { WriteExtendedConfigByte(l, 0xFD); },
         Packet({0xAC, 0xA4, 0x00, 0xFD}), 1000, 1000},
        {"WriteLockBits", [](auto& l) { WriteLockBits(l, 0xFC); }, Packet({0xAC, 0xE0, 0x00, 0xFC}), 1000, 1000},
        {"ChipErase ATmega128", [](auto& l) { ChipErase(l, 3); }, Packet({0xAC, 0x80, 0x00, 0x00, 0x03}), 5000,
         5000},
        {"ExtendedErase RC", [](auto& l) { ExtendedErase(l, packets::ExtendedEraseForm::Rc, 0); },
         Packet({0xCC, 0xCC, 0xCC, 0x00, 0x00}), 5000, 300000},
        {"ExtendedErase 8051 first", [](auto& l) { ExtendedErase(l, packets::ExtendedEraseForm::Mcs51First, 5); },
         Packet({0xCC, 0xCC, 0x55, 0x55, 0x00}), 5000, 300000},
        {"ExtendedErase 8051 second", [](auto& l) { ExtendedErase(l, packets::ExtendedEraseForm::Mcs51Second, 5); },
         Packet({0xCC, 0xCC, 0x55, 0x55, 0x55}), 5000, 300000},
        {"ReadUserArray", [](auto& l) { ReadUserArray(l); }, Packet({0x32}), 5000, 5000},
        {"WriteUserArrayHalf", [&](auto& l) { WriteUserArrayHalf(l, 0x02, half); }, userHalf, 1000, 1000},
    };
    for (const Case& c : cases) {
        bus.clearTranscript();
        c.send(link);
        EXPECT_EQ(bus.bulkSteps(), (std::vector<BulkStep>{Write(c.packet, c.writeTimeout), Read(c.readTimeout)}))
            << c.name;
    }
    EXPECT_TRUE(log.lines.empty());
    // The table writes the EEPROM byte while its 8051 core mode is set, where C0 takes a page.
    const auto violations = adapter.takeViolations();
    // The packet C0 01 23 5A has 5A at index 3, where the page form C0 01 20 has 00. The core mode
    // stays as the Mcs51 case left it, so the order of the table matters here.
    ASSERT_EQ(violations.size(), 1u);
    EXPECT_EQ(violations[0].rule, "byte 3 is not 00");
}

TEST_F(Transactions, ProgrammingEnableIsTrueOnlyForReplyByte53) {
    // A reply other than 53 is still a completed transfer, so it gives false without a log line.
    EXPECT_TRUE(ProgrammingEnable(link));
    adapter.removeChip(); // the adapter answers without a chip, but not with 0x53
    EXPECT_FALSE(ProgrammingEnable(link));
    adapter.insertChip(5); // an 8051 chip while the core mode is AVR
    EXPECT_FALSE(ProgrammingEnable(link));
    EXPECT_TRUE(log.lines.empty());
}

// Replies the simulated firmware never gives: the first reply byte is replaced.
class ReplyOverride final : public UsbApi {
public:
    // Keeps a reference to inner, which must outlive this object. Calls pass on their handles
    // unchanged, so a handle opened on the inner bus works here as well.
    ReplyOverride(UsbApi& inner, std::uint8_t firstByte) : inner_(inner), firstByte_(firstByte) {}
    void init() override { inner_.init(); }
    int findBusses() override { return inner_.findBusses(); }
    int findDevices() override { return inner_.findDevices(); }
    void setDebug(int level) override { inner_.setDebug(level); }
    struct usb_bus* getBusses() override { return inner_.getBusses(); }
    usb_dev_handle* open(struct usb_device* device) override { return inner_.open(device); }
    int setConfiguration(usb_dev_handle* h, int c) override { return inner_.setConfiguration(h, c); }
    int claimInterface(usb_dev_handle* h, int i) override { return inner_.claimInterface(h, i); }
    int close(usb_dev_handle* h) override { return inner_.close(h); }
    int bulkWrite(usb_dev_handle* h, int ep, const char* b, int n, int t) override {
        return inner_.bulkWrite(h, ep, b, n, t);
    }
    int bulkRead(usb_dev_handle* h, int ep, char* b, int n, int t) override {
        const int result = inner_.bulkRead(h, ep, b, n, t);
        // Overwrites the byte whatever the inner read returned, so the buffer needs room for at
        // least one byte. The result goes back unchanged: the caller sees an ordinary read that
        // differs in its first byte alone.
        b[0] = static_cast<char>(firstByte_);
        return result;
    }
    int getStringSimple(usb_dev_handle* h, int i, char* b, std::size_t n) override {
        return inner_.getStringSimple(h, i, b, n);
    }

private:
    UsbApi& inner_;
    std::uint8_t firstByte_;
};

TEST_F(Transactions, ProgrammingEnableRefusesAnyOtherFirstByte) {
    // AC repeats the first byte of the command AC 53, and 52 is one below the accepted value.
    for (std::uint8_t first : {0xAC, 0x00, 0x52, 0xFF}) {
        ReplyOverride usb(bus, first);
        AdapterLink other(usb, log);
        other.handle = link.handle;
        other.connected = true;
        EXPECT_FALSE(ProgrammingEnable(other)) << int(first);
    }
}

TEST_F(Transactions, UnpluggedProgrammingEnableFailsOnceWithoutRead) {
    bus.detach(adapter);
    EXPECT_FALSE(ProgrammingEnable(link));
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERR\n"});
    const auto steps = bus.bulkSteps();
    // A failed write ends the command. No reply can be expected, so a read would just wait for its
    // timeout and add a second ERR line.
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(steps[0].call, sim::UsbCall::BulkWrite);
    EXPECT_LT(steps[0].result, 0);
}

TEST_F(Transactions, FailedReadNeverLetsAnEarlierReplyCountAsEnabled) {
    ASSERT_TRUE(ProgrammingEnable(link)); // a 0x53 reply has been read once
    // Just the read fails, so a buffer still holding 53 from the call before would pass. The
    // answer has to depend on the result of the read as well as on the byte.
    bus.injectFault(sim::TransferFault{}.onReads().timingOut());
    EXPECT_FALSE(ProgrammingEnable(link));
    EXPECT_EQ(log.lines, std::vector<std::string>{"ERR\n"});
}

TEST_F(Transactions, LinkWithoutHandleSendsNothing) {
    // connected is left as it was; the missing handle alone stops the transfer, with one ERR line
    // per command.
    link.handle = nullptr;
    EXPECT_FALSE(ProgrammingEnable(link));
    EXPECT_FALSE(ReadLockBits(link).received);
    EXPECT_TRUE(bus.bulkSteps().empty());
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ERR\n", "ERR\n"}));
}

TEST_F(Transactions, LoadFlashPageStreamsThePageInDataPackets) {
    // Each byte holds its index, so a swapped or repeated packet shows: the second one must begin
    // with 0x40. The 256 bytes make four 64-byte packets, and with the header that gives five
    // pairs of write and read.
    std::vector<std::uint8_t> page(256);
    for (std::size_t i = 0; i < page.size(); ++i) {
        page[i] = static_cast<std::uint8_t>(i);
    }
    EXPECT_TRUE(LoadFlashPage(link, 3, page));
    std::vector<BulkStep> expected = {Write(Packet({0x48, 0x40, 0x03}), 1000), Read(1000)};
    for (int p = 0; p < 4; ++p) {
        CommandPacket data{};
        std::copy_n(page.begin() + p * 64, 64, data.begin());
        expected.push_back(Write(data, 1000));
        expected.push_back(Read(1000));
    }
    EXPECT_EQ(bus.bulkSteps(), expected);

    bus.clearTranscript();
    LoadFlashPage(link, 4, page); // a code without data packets: the header alone
    EXPECT_EQ(bus.bulkSteps(), (std::vector<BulkStep>{Write(Packet({0x48, 0x40, 0x04}), 1000), Read(1000)}));
}

// A failed header keeps the page's data away from the adapter: after a failed write nothing more
// goes out, and after a lost reply the adapter, which took the header, gets filler instead. A data
// packet that did not go out is made up with filler. Only a lost reply of a data packet leaves the
// page loaded.
TEST_F(Transactions, FailedPageLoadPacketsNeverLetPageDataRunAsCommands) {
    // 128 equal bytes make two identical data packets, so one expected packet stands for both.
    // With code 1 the adapter waits for two packets after the header.
    const std::vector<std::uint8_t> page(128, 0xA5);
    const CommandPacket header = Packet({0x48, 0x40, 0x01});
    const CommandPacket data = packets::FlashPageData(page);
    const CommandPacket filler = packets::FlashPageFiller();
    // A lost reply is followed by one more read, to pick up a late answer that the next command
    // would otherwise take for its own. Here nothing arrives, so this read times out too.
    const BulkStep drain = Read(kDrainTimeoutMs, sim::kResultTimedOut);
    struct Case {
        const char* name;
        sim::TransferFault fault;
        std::vector<BulkStep> steps;
        bool loaded;
        int errorLines;
    };
    // at() counts from 1. The header is write 1, so at(2) hits the first data packet. That packet
    // does not reach the adapter, the second goes out as usual, and one filler makes up the two
    // packets the adapter waits for. The page is then incomplete, so loaded is false.
    const std::vector<Case> cases = {
        {"header write fails", sim::TransferFault{}.onWrites().at(1), {Write(header, 1000, sim::kResultIoError)}, false,
         1},
        {"header reply lost",
         sim::TransferFault{}.onReads().timingOut().at(1),
         {Write(header, 1000), Read(1000, sim::kResultTimedOut), drain, Write(filler, 1000), Read(1000),
          Write(filler, 1000), Read(1000)},
         false,
         1},
        {"data write fails",
         sim::TransferFault{}.onWrites().at(2),
         {Write(header, 1000), Read(1000), Write(data, 1000, sim::kResultIoError), Write(data, 1000), Read(1000),
          Write(filler, 1000), Read(1000)},
         false,
         1},
        {"data reply lost",
         sim::TransferFault{}.onReads().timingOut().at(2),
         {Write(header, 1000), Read(1000), Write(data, 1000), Read(1000, sim::kResultTimedOut), drain,
          Write(data, 1000), Read(1000)},
         true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bus.clearTranscript();
        log.lines.clear();
        bus.injectFault(c.fault);
        const PageLoad load = LoadFlashPage(link, 1, page);
        // False once a transfer has failed, even where loaded is true: with a lost data reply the
        // adapter holds the whole page, yet the caller still learns of the error.
        EXPECT_FALSE(load);
        EXPECT_EQ(load.loaded, c.loaded);
        EXPECT_EQ(bus.bulkSteps(), c.steps);
        EXPECT_EQ(log.lines, std::vector<std::string>(static_cast<std::size_t>(c.errorLines), "ERR\n"));
        // A reply left over here would be read as the answer to the next command.
        EXPECT_EQ(adapter.pendingReplies(), 0u);
        // The adapter waits for no data: the next command is taken as one.
        EXPECT_TRUE(ProgrammingEnable(link));
        bus.clearFaults();
    }
}

TEST_F(Transactions, BlockReadsReadEvenAfterAFailedRequest) {
    bus.injectFault(sim::TransferFault{}.onWrites());
    // Block reads go on to the read after a failed write, unlike ProgrammingEnable, so one refused
    // request logs two ERR lines.
    const BlockReply block = ReadFlashBlock(link, 0x20, 0);
    EXPECT_FALSE(block.received);
    const auto steps = bus.bulkSteps();
    ASSERT_EQ(steps.size(), 2u);
    EXPECT_EQ(steps[1], Read(5000, sim::kResultTimedOut)); // nothing was asked, nothing comes
    EXPECT_EQ(log.lines, (std::vector<std::string>{"ERR\n", "ERR\n"}));
    // A failed block carries a default ReplyPacket, and the bytes alone do not tell it from real
    // data: callers have to look at received.
    EXPECT_EQ(block.bytes, ReplyPacket{});
}

TEST_F(Transactions, SetUpCommandsReportTheHintBlockOncePerFailure) {
    // The fault matches the leading bytes of a command: BB BB is the ISP clock, while the target
    // clock, BB CC, would still go through.
    bus.injectFault(sim::TransferFault{}.onWrites().forCommand({0xBB, 0xBB}));
    EXPECT_FALSE(SetIspClock(link, 0xA5));
    EXPECT_EQ(bus.bulkSteps().size(), 1u); // no read after the failed write
    EXPECT_EQ(log.lines, testing::EnableFailureLines());

    log.lines.clear();
    bus.injectFault(sim::TransferFault{}.onReads().forCommand({0xEE, 0xEE}));
    EXPECT_FALSE(SetCoreMode(link, chips::ChipFamily::Avr));
    EXPECT_EQ(log.lines, testing::EnableFailureLines());
}

TEST_F(Transactions, ReadsReturnTheChipsBytes) {
    // Block reads take a word address, and word 0x40 is bytes 0x80 and 0x81. Command 20 returns
    // the low bytes and 28 the high bytes, so a whole flash word needs both reads.
    adapter.chip().flash()[0x80] = 0x0C; // word 0x40: low byte
    adapter.chip().flash()[0x81] = 0x94; // word 0x40: high byte
    ASSERT_TRUE(ProgrammingEnable(link));
    EXPECT_EQ(ReadFlashBlock(link, 0x20, 0x40).bytes[0], 0x0C);
    EXPECT_EQ(ReadFlashBlock(link, 0x28, 0x40).bytes[0], 0x94);
    const SignatureReply signature = ReadSignature(link);
    EXPECT_TRUE(signature.received);
    EXPECT_EQ(signature.bytes, (std::array<std::uint8_t, 3>{0x1E, 0x97, 0x02}));
}

} // namespace
} // namespace strizh::link
