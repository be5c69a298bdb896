// Two adapters behind umockdev usbfs nodes, found, named and driven each on its own by the real
// libusb-0.1.
#include "engine/support/Recorders.h"
#include "link/AdapterList.h"
#include "link/Connection.h"
#include "link/SystemUsb.h"
#include "link/Transactions.h"
#include "operations/ChipIdentity.h"
#include "sim/SimAdapter.h"
#include "sim/umockdev/AdapterPipe.h"
#include "sim/umockdev/UsbfsBridge.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace strizh {
namespace {

using sim::umockdev::BulkDeviceIdentity;
using sim::umockdev::UsbfsEvent;
using sim::umockdev::UsbfsRecord;

BulkDeviceIdentity AdapterWithSerial(std::string serial) {
    BulkDeviceIdentity identity{link::kVendorId, link::kProductId};
    identity.serialNumber = std::move(serial);
    return identity;
}

std::vector<UsbfsRecord> Controls(const std::vector<UsbfsRecord>& records) {
    std::vector<UsbfsRecord> controls;
    for (const UsbfsRecord& record : records) {
        if (record.event == UsbfsEvent::Control) {
            controls.push_back(record);
        }
    }
    return controls;
}

class TwoAdaptersThroughUmockdev : public ::testing::Test {
  protected:
    TwoAdaptersThroughUmockdev() {
        first_.insertChip(sim::ChipKind::Atmega16);
        second_.insertChip(sim::ChipKind::Atmega128);
    }

    void SetUp() override {
        ASSERT_TRUE(sim::umockdev::MockTestbed::PreloadActive()) << "run under umockdev-wrapper";
    }

    sim::umockdev::MockTestbed testbed_;
    sim::SimAdapter first_;
    sim::SimAdapter second_;
    sim::umockdev::AdapterPipe firstPipe_{first_};
    sim::umockdev::AdapterPipe secondPipe_{second_};
    // Device 5 is plugged in first: the list still goes by bus and device number. Devices 4 and 5
    // are this file's own: libusb-0.1 keeps a device it found before under the same bus and device
    // names, descriptors and all, and the other tests' adapter is 001:002. (A bus of their own
    // would leak: libusb-0.1 frees a bus that went away without its devices.)
    sim::umockdev::UsbfsBridge secondBridge_{testbed_, secondPipe_, AdapterWithSerial("STRIZH-0002"), {1, 5}};
    sim::umockdev::UsbfsBridge firstBridge_{testbed_, firstPipe_, AdapterWithSerial("STRIZH-0001"), {1, 4}};
    link::SystemUsb usb_;
    testing::RecordingLog log_;
    testing::RecordingPrompt prompt_;
};

TEST_F(TwoAdaptersThroughUmockdev, BothAreListedWithTheirSerialStrings) {
    const std::vector<link::ListedAdapter> adapters = link::ListAdapters(usb_);
    ASSERT_EQ(adapters.size(), 2U);
    EXPECT_EQ(adapters[0].identity, "STRIZH-0001");
    EXPECT_EQ(adapters[1].identity, "STRIZH-0002");
    EXPECT_TRUE(adapters[0].bySerialNumber);
    EXPECT_EQ(adapters[0].busName, "001");
    EXPECT_EQ(adapters[0].deviceName, "004");
    EXPECT_EQ(adapters[1].deviceName, "005");

    // usb_get_string_simple asks for the languages, then for the string in the first of them.
    const std::vector<UsbfsRecord> controls = Controls(firstBridge_.records());
    ASSERT_EQ(controls.size(), 2U);
    EXPECT_EQ(controls[0].value, 0x0300U);
    EXPECT_EQ(controls[0].bytes, (std::vector<std::uint8_t>{4, 3, 0x09, 0x04}));
    EXPECT_EQ(controls[1].value, 0x0303U);
    EXPECT_EQ(controls[1].bytes.size(), 2U + 2 * 11);
    // Listing opens nothing for good: no configuration, no claim.
    for (const UsbfsRecord& record : firstBridge_.records()) {
        EXPECT_NE(record.event, UsbfsEvent::SetConfiguration);
        EXPECT_NE(record.event, UsbfsEvent::ClaimInterface);
    }
}

TEST_F(TwoAdaptersThroughUmockdev, EachIsOpenedAndDrivenOnItsOwn) {
    const std::vector<link::ListedAdapter> adapters = link::ListAdapters(usb_);
    ASSERT_EQ(adapters.size(), 2U);
    link::AdapterLink one(usb_, log_);
    link::AdapterLink two(usb_, log_);
    ASSERT_EQ(link::ConnectListedAdapter(one, prompt_, adapters[0]).outcome, link::ConnectOutcome::Connected);
    ASSERT_EQ(link::ConnectListedAdapter(two, prompt_, adapters[1]).outcome, link::ConnectOutcome::Connected);
    firstBridge_.clearRecords();
    secondBridge_.clearRecords();

    const operations::SignatureRead sixteen = operations::ReadChipSignature(one);
    const operations::SignatureRead big = operations::ReadChipSignature(two);
    ASSERT_TRUE(sixteen.received);
    ASSERT_TRUE(big.received);
    EXPECT_EQ(sixteen.signature, (operations::Signature{0x1E, 0x94, 0x03}));
    EXPECT_EQ(big.signature, (operations::Signature{0x1E, 0x97, 0x02}));
    // Each exchange went through its own node only: enable, three signature bytes, leave.
    for (const auto* bridge : {&firstBridge_, &secondBridge_}) {
        std::size_t outs = 0;
        for (const UsbfsRecord& record : bridge->records()) {
            outs += record.event == UsbfsEvent::BulkOut ? 1 : 0;
        }
        EXPECT_EQ(outs * 2, bridge->records().size()) << "each command out, its reply in";
        EXPECT_GT(outs, 0U);
    }
    link::DisconnectAdapter(one);
    link::DisconnectAdapter(two);
}

TEST_F(TwoAdaptersThroughUmockdev, ALinkNamedBySerialConnectsToThatAdapter) {
    link::AdapterLink link(usb_, log_);
    link.identity = "STRIZH-0002";
    ASSERT_EQ(link::ConnectAdapter(link, prompt_, false).outcome, link::ConnectOutcome::Connected);
    const operations::SignatureRead read = operations::ReadChipSignature(link);
    EXPECT_EQ(read.signature, (operations::Signature{0x1E, 0x97, 0x02}));
    bool claimedFirst = false;
    for (const UsbfsRecord& record : firstBridge_.records()) {
        claimedFirst = claimedFirst || record.event == UsbfsEvent::ClaimInterface;
    }
    EXPECT_FALSE(claimedFirst);
    link::DisconnectAdapter(link);
}

} // namespace
} // namespace strizh
