// The engine over the real libusb-0.1 (link::SystemUsb), with the simulated adapter behind a
// umockdev usbfs node: what the program does with hardware, minus the hardware.

#include "engine/support/Recorders.h"
#include "link/Connection.h"
#include "link/SystemUsb.h"
#include "link/Transactions.h"
#include "sim/SimAdapter.h"
#include "sim/umockdev/AdapterPipe.h"
#include "sim/umockdev/UsbfsBridge.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace strizh {
namespace {

using sim::umockdev::UsbfsEvent;
using sim::umockdev::UsbfsRecord;

// Connects to an ATmega16 in a simulated socket, sends it commands and checks both what the engine
// returns and what crossed the bus. A call on the link goes through libusb to the bridge, which
// hands the packet to the simulated adapter and records each event. The tests then compare the
// replies with the chip's Flash, and the records with the expected order of transfers. Tests that
// count records clear them after connecting, so that set-up traffic does not shift the indexes.
constexpr sim::umockdev::BulkDeviceIdentity kAdapterIdentity{link::kVendorId, link::kProductId};

// Pads a command with zeros to the full packet length, since that is how the bridge records it:
// {0x20, 0x00, 0x40} becomes those three bytes and 61 zeros.
std::vector<std::uint8_t> Packet(std::vector<std::uint8_t> leading) {
    leading.resize(link::kPacketBytes, 0x00);
    return leading;
}

// Keeps the records of the given kinds in the order they happened, so a test can check that order
// without depending on other bus traffic.
std::vector<UsbfsRecord> Only(const std::vector<UsbfsRecord>& records, std::vector<UsbfsEvent> events) {
    std::vector<UsbfsRecord> kept;
    for (const UsbfsRecord& record : records) {
        if (std::find(events.begin(), events.end(), record.event) != events.end()) {
            kept.push_back(record);
        }
    }
    return kept;
}

// The members are built in the order they are declared, and each one takes references to earlier
// ones: the pipe needs the adapter, the bridge needs the testbed and the pipe, and the link needs
// usb_ and log_. Reordering them would hand out references to objects not yet built.
class SystemUsbThroughUmockdev : public ::testing::Test {
  protected:
    SystemUsbThroughUmockdev() : link_(usb_, log_) {
        sim::SimChip& chip = adapter_.insertChip(sim::ChipKind::Atmega16);
        for (std::size_t i = 0; i < chip.flash().size(); ++i) {
            // Neighbouring bytes differ by 7 modulo 256, so swapped low and high bytes or an
            // address off by one show up. Byte 0x80 holds 0x83 and byte 0x81 holds 0x8A.
            chip.flash()[i] = static_cast<std::uint8_t>(i * 7 + 3);
        }
    }

    void SetUp() override {
        ASSERT_TRUE(sim::umockdev::MockTestbed::PreloadActive()) << "run under umockdev-wrapper";
    }
    // Runs after a failed assertion too, while the bridge and usb_ still exist.
    void TearDown() override { link::DisconnectAdapter(link_); }

    // Bytes `first`, `first` + 2, ... of the chip's Flash: one byte of each of 64 words.
    std::vector<std::uint8_t> FlashEveryOtherByte(std::size_t first) const {
        std::vector<std::uint8_t> bytes;
        // Steps by two because a block reply carries only the low or only the high byte of each
        // word. From 0x80 the last byte taken is 0x80 + 2 * 63 = 0xFE.
        for (std::size_t k = 0; k < link::kPacketBytes; ++k) {
            bytes.push_back(adapter_.chip().flash()[first + 2 * k]);
        }
        return bytes;
    }

    link::ConnectResult Connect() { return link::ConnectAdapter(link_, prompt_, false); }

    sim::umockdev::MockTestbed testbed_;
    sim::SimAdapter adapter_;
    sim::umockdev::AdapterPipe pipe_{adapter_};
    sim::umockdev::UsbfsBridge bridge_{testbed_, pipe_, kAdapterIdentity, {1, 2}};
    link::SystemUsb usb_;
    testing::RecordingLog log_;
    testing::RecordingPrompt prompt_;
    link::AdapterLink link_;
};

TEST_F(SystemUsbThroughUmockdev, ConnectFindsTheAdapterSetsConfigurationOneAndClaimsInterfaceZero) {
    const link::ConnectResult result = Connect();

    EXPECT_EQ(result.outcome, link::ConnectOutcome::Connected);
    EXPECT_EQ(result.glyphPicture, link::kGlyphConnected);
    EXPECT_TRUE(link_.connected);
    EXPECT_NE(link_.handle, nullptr);
    EXPECT_EQ(log_.lines, std::vector<std::string>{"USB программатор подключен"});
    EXPECT_EQ(log_.colour, report::LogColour::Black);
    EXPECT_TRUE(prompt_.messages.empty());

    // The configuration has to be set before the interface is claimed, so the order is checked as
    // well as the values.
    const auto setup = Only(bridge_.records(), {UsbfsEvent::SetConfiguration, UsbfsEvent::ClaimInterface});
    ASSERT_EQ(setup.size(), 2U);
    EXPECT_EQ(setup[0].event, UsbfsEvent::SetConfiguration);
    EXPECT_EQ(setup[0].value, 1U);
    EXPECT_EQ(setup[1].event, UsbfsEvent::ClaimInterface);
    EXPECT_EQ(setup[1].value, 0U);
}

TEST_F(SystemUsbThroughUmockdev, ProgrammingEnableAndBlockReadsReachTheChipInTheSocket) {
    ASSERT_EQ(Connect().outcome, link::ConnectOutcome::Connected);
    bridge_.clearRecords();

    EXPECT_TRUE(link::ProgrammingEnable(link_));
    // 0x20 reads the low bytes of the words and 0x28 the high bytes; the word address follows in
    // the packet, high byte first.
    const link::BlockReply low = link::ReadFlashBlock(link_, 0x20, 0x0040);
    const link::BlockReply high = link::ReadFlashBlock(link_, 0x28, 0x0040);

    ASSERT_TRUE(low.received);
    ASSERT_TRUE(high.received);
    // Word address 0x40 is byte address 0x80: low bytes at even, high bytes at odd addresses.
    EXPECT_EQ(std::vector<std::uint8_t>(low.bytes.begin(), low.bytes.end()), FlashEveryOtherByte(0x80));
    EXPECT_EQ(std::vector<std::uint8_t>(high.bytes.begin(), high.bytes.end()), FlashEveryOtherByte(0x81));
    EXPECT_EQ(log_.lines, std::vector<std::string>{"USB программатор подключен"});
    EXPECT_EQ(link_.failedTransfers, 0U);

    // On the wire: each command out on endpoint 2, then its reply in on 0x81.
    const auto records = bridge_.records();
    ASSERT_EQ(records.size(), 6U);
    const std::vector<std::vector<std::uint8_t>> commands{
        Packet({0xAC, 0x53, 0x00, 0x00}), Packet({0x20, 0x00, 0x40}), Packet({0x28, 0x00, 0x40})};
    // Exchange i takes up records 2 * i (command) and 2 * i + 1 (reply), so three commands make
    // the six records.
    for (std::size_t i = 0; i < commands.size(); ++i) {
        EXPECT_EQ(records[2 * i].event, UsbfsEvent::BulkOut);
        EXPECT_EQ(records[2 * i].value, 2U);
        EXPECT_EQ(records[2 * i].bytes, commands[i]);
        EXPECT_EQ(records[2 * i + 1].event, UsbfsEvent::BulkIn);
        EXPECT_EQ(records[2 * i + 1].value, 0x81U);
        EXPECT_EQ(records[2 * i + 1].bytes.size(), 64U);
    }
    // The reply to the enable command starts with that command's second byte, 0x53, echoed back.
    EXPECT_EQ(records[1].bytes[0], 0x53);
}

TEST_F(SystemUsbThroughUmockdev, ProgrammingEnableIsRefusedWithAnEmptySocket) {
    adapter_.removeChip();
    ASSERT_EQ(Connect().outcome, link::ConnectOutcome::Connected);

    EXPECT_FALSE(link::ProgrammingEnable(link_));
    // No transfer failed: the adapter did reply, and the refusal comes from what the reply says.
    EXPECT_EQ(link_.failedTransfers, 0U);
}

// The one test that waits: ReadFlashBlock's reply time-out is 5000 ms, and here it runs out for real.
TEST_F(SystemUsbThroughUmockdev, AHeldBackReplyIsARealTimeOut) {
    ASSERT_EQ(Connect().outcome, link::ConnectOutcome::Connected);
    ASSERT_TRUE(link::ProgrammingEnable(link_));
    bridge_.clearRecords();

    bridge_.setRepliesLost(true);
    const link::BlockReply lost = link::ReadFlashBlock(link_, 0x20, 0x0000);
    bridge_.setRepliesLost(false);

    EXPECT_FALSE(lost.received);
    // A lost reply leaves the packet all zeros, so callers must look at `received` before using
    // the bytes.
    EXPECT_EQ(lost.bytes, link::ReplyPacket{});
    EXPECT_EQ(log_.lines, (std::vector<std::string>{"USB программатор подключен", "ERR\n"}));
    EXPECT_EQ(link_.failedTransfers, 1U);
    // Taken before the next exchange, which would add two more records. The command itself went
    // out; only the read was given up.
    const auto records = bridge_.records();
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[0].event, UsbfsEvent::BulkOut);
    EXPECT_EQ(records[0].bytes, Packet({0x20, 0x00, 0x00}));
    EXPECT_EQ(records[1].event, UsbfsEvent::Discard);
    EXPECT_EQ(records[1].value, 0x81U);

    // The discarded URB was reaped: the next exchange gets its own reply.
    const link::BlockReply next = link::ReadFlashBlock(link_, 0x20, 0x0000);
    ASSERT_TRUE(next.received);
    EXPECT_EQ(std::vector<std::uint8_t>(next.bytes.begin(), next.bytes.end()), FlashEveryOtherByte(0));
}

} // namespace
} // namespace strizh
