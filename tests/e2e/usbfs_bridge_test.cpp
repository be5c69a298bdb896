// The bridge alone, driven by the real libusb-0.1 calls with an echoing device behind it.

#include "sim/umockdev/UsbfsBridge.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <gtest/gtest.h>
#include <optional>
#include <span>
#include <string>
#include <usb.h>
#include <vector>

namespace strizh::sim::umockdev {
namespace {

// Checks how the bridge shows a device to libusb, passes packets both ways, refuses wrong set-up
// requests and handles replies that never come. Each test builds its own bridge over the fixture's
// testbed and pipe, and must do so before searching for the device, because the search finds only
// what is plugged in at that moment. Packets written to endpoint 2 reach the pipe, and its
// inverted answers come back through endpoint 0x81. The bridge's records then show what happened
// on the bus.
constexpr BulkDeviceIdentity kAdapter{0x03EB, 0x2050};

// Answers every packet with its bytes inverted.
class InvertingPipe : public BulkPipe {
  public:
    // Queues one reply for each packet. A packet shorter than the reply leaves zeros at the end,
    // and a longer one is cut to the reply's size.
    void receive(std::span<const std::uint8_t> packet) override {
        link::ReplyPacket reply{};
        std::transform(packet.begin(), packet.begin() + std::min(packet.size(), reply.size()), reply.begin(),
                       [](std::uint8_t byte) { return static_cast<std::uint8_t>(~byte); });
        replies_.push_back(reply);
    }
    // Hands out replies oldest first and returns nothing when no packet is waiting for its answer.
    std::optional<link::ReplyPacket> takeReply() override {
        if (replies_.empty()) {
            return std::nullopt;
        }
        link::ReplyPacket reply = replies_.front();
        replies_.pop_front();
        return reply;
    }

  private:
    std::deque<link::ReplyPacket> replies_;
};

// Scans again on each call, since libusb-0.1 fills its bus and device lists only in these calls,
// buses before devices. The first match wins; the result belongs to libusb and must not be freed
// by the caller.
struct usb_device* FindDevice(std::uint16_t vendor, std::uint16_t product) {
    usb_init();
    usb_find_busses();
    usb_find_devices();
    for (struct usb_bus* bus = usb_get_busses(); bus != nullptr; bus = bus->next) {
        for (struct usb_device* device = bus->devices; device != nullptr; device = device->next) {
            if (device->descriptor.idVendor == vendor && device->descriptor.idProduct == product) {
                return device;
            }
        }
    }
    return nullptr;
}

std::vector<std::uint8_t> Packet(std::uint8_t first) {
    std::vector<std::uint8_t> packet(64);
    for (std::size_t i = 0; i < packet.size(); ++i) {
        packet[i] = static_cast<std::uint8_t>(first + i);
    }
    return packet;
}

// Gives the reply InvertingPipe should send for a full packet; 0x10 becomes 0xEF.
std::vector<std::uint8_t> Inverted(std::vector<std::uint8_t> bytes) {
    for (auto& byte : bytes) {
        byte = static_cast<std::uint8_t>(~byte);
    }
    return bytes;
}

class UsbfsBridgeTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(MockTestbed::PreloadActive()) << "run under umockdev-wrapper"; }

    // Opened, configured and claimed, as the program does it.
    usb_dev_handle* OpenAdapter() {
        struct usb_device* device = FindDevice(kAdapter.vendorId, kAdapter.productId);
        if (device == nullptr) {
            return nullptr;
        }
        usb_dev_handle* handle = usb_open(device);
        // The claim is tried only once the configuration is set. If either step fails the handle
        // is closed here, so a null result leaves the caller nothing to release; otherwise the
        // caller must call usb_close.
        if (handle != nullptr &&
            (usb_set_configuration(handle, 1) < 0 || usb_claim_interface(handle, 0) < 0)) {
            usb_close(handle);
            return nullptr;
        }
        return handle;
    }

    // Takes the packet by value because usb_bulk_write wants a pointer to non-const data. Returns
    // the number of bytes sent, or a negative error.
    int Write(usb_dev_handle* handle, std::vector<std::uint8_t> packet, int timeoutMs = 1000) {
        return usb_bulk_write(handle, 2, reinterpret_cast<char*>(packet.data()),
                              static_cast<int>(packet.size()), timeoutMs);
    }

    std::vector<std::uint8_t> Read(usb_dev_handle* handle, int& result, int timeoutMs = 1000) {
        // The 0x5A filling makes bytes the transfer did not write stand out from a reply of zeros.
        // `result` receives the byte count or a negative error code, so the buffer means something
        // only when it is positive.
        std::vector<std::uint8_t> reply(64, 0x5A);
        result = usb_bulk_read(handle, 0x81, reinterpret_cast<char*>(reply.data()), 64, timeoutMs);
        return reply;
    }

    MockTestbed testbed_;
    InvertingPipe pipe_;
};

TEST_F(UsbfsBridgeTest, LibusbEnumeratesTheNodeWithItsDescriptors) {
    UsbfsBridge bridge(testbed_, pipe_, kAdapter, {1, 2});
    struct usb_device* device = FindDevice(0x03EB, 0x2050);
    ASSERT_NE(device, nullptr);

    EXPECT_STREQ(device->bus->dirname, "001");
    EXPECT_STREQ(device->filename, "002");
    EXPECT_EQ(device->devnum, 2);
    // libusb leaves this pointer null when it could not read the configuration, so it is checked
    // before being indexed.
    ASSERT_NE(device->config, nullptr);
    EXPECT_EQ(device->config[0].bConfigurationValue, 1);
    ASSERT_EQ(device->config[0].bNumInterfaces, 1);
    const usb_interface_descriptor& interface = device->config[0].interface[0].altsetting[0];
    EXPECT_EQ(interface.bInterfaceNumber, 0);
    ASSERT_EQ(interface.bNumEndpoints, 2);
    EXPECT_EQ(interface.endpoint[0].bEndpointAddress, 0x02);
    EXPECT_EQ(interface.endpoint[1].bEndpointAddress, 0x81);
    EXPECT_EQ(interface.endpoint[1].wMaxPacketSize, 64);
}

TEST_F(UsbfsBridgeTest, PacketsGoOutOnEndpointTwoAndRepliesComeInOnEndpoint81) {
    UsbfsBridge bridge(testbed_, pipe_, kAdapter, {1, 2});
    usb_dev_handle* handle = OpenAdapter();
    ASSERT_NE(handle, nullptr);
    // Drops the records of configuring and claiming, so that index 0 is the first packet.
    bridge.clearRecords();

    EXPECT_EQ(Write(handle, Packet(0x10)), 64);
    int result = 0;
    EXPECT_EQ(Read(handle, result), Inverted(Packet(0x10)));
    EXPECT_EQ(result, 64);
    EXPECT_EQ(Write(handle, Packet(0x80)), 64);
    EXPECT_EQ(Read(handle, result), Inverted(Packet(0x80)));
    usb_close(handle);

    const auto records = bridge.records();
    // The records were fetched after usb_close, so this count also shows that closing adds none.
    ASSERT_EQ(records.size(), 4U);
    EXPECT_EQ(records[0].event, UsbfsEvent::BulkOut);
    EXPECT_EQ(records[0].value, 2U);
    EXPECT_EQ(records[0].bytes, Packet(0x10));
    EXPECT_EQ(records[1].event, UsbfsEvent::BulkIn);
    EXPECT_EQ(records[1].value, 0x81U);
    EXPECT_EQ(records[1].bytes, Inverted(Packet(0x10)));
    EXPECT_EQ(records[3].bytes, Inverted(Packet(0x80)));
}

TEST_F(UsbfsBridgeTest, OpeningSetsConfigurationOneAndClaimsInterfaceZero) {
    UsbfsBridge bridge(testbed_, pipe_, kAdapter, {1, 2});
    usb_dev_handle* handle = OpenAdapter();
    ASSERT_NE(handle, nullptr);
    usb_close(handle);

    std::vector<std::pair<UsbfsEvent, unsigned long>> setup;
    // Other kinds of event are skipped, so the test depends only on the two set-up steps and their
    // order.
    for (const UsbfsRecord& record : bridge.records()) {
        if (record.event == UsbfsEvent::SetConfiguration || record.event == UsbfsEvent::ClaimInterface) {
            setup.emplace_back(record.event, record.value);
        }
    }
    const std::vector<std::pair<UsbfsEvent, unsigned long>> expected{{UsbfsEvent::SetConfiguration, 1},
                                                                     {UsbfsEvent::ClaimInterface, 0}};
    EXPECT_EQ(setup, expected);
}

TEST_F(UsbfsBridgeTest, AnotherConfigurationOrInterfaceIsRefused) {
    UsbfsBridge bridge(testbed_, pipe_, kAdapter, {1, 2});
    struct usb_device* device = FindDevice(0x03EB, 0x2050);
    ASSERT_NE(device, nullptr);
    // Opened directly, because OpenAdapter would already have set configuration 1 and claimed
    // interface 0, the values the bridge accepts.
    usb_dev_handle* handle = usb_open(device);
    ASSERT_NE(handle, nullptr);

    EXPECT_LT(usb_set_configuration(handle, 2), 0);
    EXPECT_LT(usb_claim_interface(handle, 1), 0);
    usb_close(handle);
}

TEST_F(UsbfsBridgeTest, ALostReplyTimesOutAndTheLinkRecovers) {
    UsbfsBridge bridge(testbed_, pipe_, kAdapter, {1, 2});
    usb_dev_handle* handle = OpenAdapter();
    ASSERT_NE(handle, nullptr);

    bridge.setRepliesLost(true);
    EXPECT_EQ(Write(handle, Packet(0x20)), 64);
    int result = 0;
    // The wait really runs out, so the time-out is kept to 50 ms. The returned buffer is ignored
    // because no reply arrived.
    Read(handle, result, 50);
    EXPECT_EQ(result, -ETIMEDOUT);

    bridge.setRepliesLost(false);
    bridge.clearRecords();
    EXPECT_EQ(Write(handle, Packet(0x30)), 64);
    // The reply to the lost packet must not turn up here: it would start with 0xDF, the inverse of
    // 0x20, while the right one starts with 0xCF.
    EXPECT_EQ(Read(handle, result), Inverted(Packet(0x30)));
    EXPECT_EQ(result, 64);
    usb_close(handle);

    const auto records = bridge.records();
    // Just the new write and read: nothing left over from the timed-out request is recorded late.
    ASSERT_EQ(records.size(), 2U);
    EXPECT_EQ(records[1].event, UsbfsEvent::BulkIn);
}

TEST_F(UsbfsBridgeTest, TheTimedOutUrbIsDiscarded) {
    UsbfsBridge bridge(testbed_, pipe_, kAdapter, {1, 2});
    usb_dev_handle* handle = OpenAdapter();
    ASSERT_NE(handle, nullptr);
    bridge.setRepliesLost(true);
    bridge.clearRecords();

    int result = 0;
    // Nothing was written first, so the read is the only request and its cancellation the only
    // record expected.
    Read(handle, result, 20);
    usb_close(handle);

    EXPECT_EQ(result, -ETIMEDOUT);
    const auto records = bridge.records();
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(records[0].event, UsbfsEvent::Discard);
    // The record names the endpoint of the cancelled read, 0x81, not the outgoing endpoint 2.
    EXPECT_EQ(records[0].value, 0x81U);
}

} // namespace
} // namespace strizh::sim::umockdev
