/*
 * Runs the simulated USB bus through raw libusb-style calls and through the engine's link layer,
 * and checks results, transcript and injected failures. Most tests build a Rig, connect it, clear
 * the transcript so that only later transfers count, run a transaction and compare bulkSteps()
 * with the exact sequence expected. Attached devices, open handles and armed faults are state of
 * the bus object, so each test builds its own. Faults are armed after the connection, unless the
 * connection itself is to fail.
 */
#include "engine/support/Recorders.h"
#include "link/Connection.h"
#include "link/Transactions.h"
#include "sim/VirtualBus.h"
#include "support/StrictBus.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace strizh::sim {
namespace {

namespace packets = link::packets;

// A bus with one adapter holding an ATmega16, and an engine link on it.
struct Rig {
    // Members are built in the order they are declared: adapter is taken from bus, and link is
    // given bus and log, so those must stay above their users.
    testing::StrictBus bus;
    SimAdapter& adapter = bus.attachAdapter();
    testing::RecordingLog log;
    testing::RecordingPrompt prompt;
    link::AdapterLink link{bus, log};

    Rig() { adapter.insertChip(ChipKind::Atmega16); }
    // May be called again on the same rig: the fault and unplug tests rely on a second call
    // scanning the bus afresh and opening a new handle.
    link::ConnectOutcome connect() { return link::ConnectAdapter(link, prompt, true).outcome; }
};

TEST(VirtualBus, TheSerialNumberStringAsLibusbGivesIt) {
    struct Case {
        const char* what;
        int index;
        std::size_t buffer;
        int result;
        std::string text;
    };
    // The result counts characters without the closing zero: the whole number is 8 long, and a
    // buffer of 4 has room for "A17" and the zero, which gives 3.
    const std::vector<Case> cases = {
        {"whole", 3, 256, 8, "A17-0042"},
        {"cut to the buffer", 3, 4, 3, "A17"},
        {"a string it has not", 1, 256, kResultStall, ""},
        {"the table of languages is no string", 0, 256, kResultStall, ""},
    };
    for (const Case& c : cases) {
        VirtualBus bus;
        bus.setSerialNumber(bus.attachAdapter(), "A17-0042");
        usb_dev_handle* handle = bus.open(bus.usbDevice(1));
        // Filled with 'x' and not with zeros, so the text compares equal only if the call writes
        // its own closing zero.
        std::vector<char> text(c.buffer, 'x');
        EXPECT_EQ(bus.getStringSimple(handle, c.index, text.data(), text.size()), c.result) << c.what;
        if (c.result >= 0) {
            EXPECT_EQ(std::string(text.data()), c.text) << c.what;
        }
        EXPECT_EQ(bus.usbDevice(1)->descriptor.iSerialNumber, 3) << c.what;
    }
    VirtualBus bus;
    SimAdapter& adapter = bus.attachAdapter();
    EXPECT_EQ(bus.usbDevice(adapter)->descriptor.iSerialNumber, 0) << "no serial number, no string index";
    bus.setSerialNumber(adapter, "S");
    usb_dev_handle* handle = bus.open(bus.usbDevice(adapter));
    char text[8] = {};
    // A handle on an absent device and a closed handle must give different errors, so the string
    // is asked for once after the detach and once after the close.
    bus.detach(adapter);
    EXPECT_EQ(bus.getStringSimple(handle, 3, text, sizeof text), kResultNoDevice);
    bus.reattach(adapter);
    bus.close(handle);
    EXPECT_EQ(bus.getStringSimple(handle, 3, text, sizeof text), kResultBadHandle);
    // Entry 0 is the open and entry 1 the request made while the adapter was detached, so -19 is
    // kResultNoDevice as a number.
    EXPECT_EQ(Describe(bus.transcript()[1]), "getStringSimple dev1 3 \"\" = -19");
}

TEST(VirtualBus, ConnectionOpensTheFirstAdapterInBusAndDeviceOrder) {
    testing::StrictBus bus;
    // The attach order differs from the expected search order: bus 2 comes first, then another
    // product on bus 1, then two adapters on bus 1. Taking the first device attached, or the first
    // one on bus 1, would therefore open the wrong one.
    SimAdapter& onBus2 = bus.attachAdapter(2);
    const DeviceId otherProduct = bus.attachDevice(0x03EB, 0x2051, 1);
    SimAdapter& first = bus.attachAdapter(1);
    bus.attachAdapter(1);
    testing::RecordingLog log;
    testing::RecordingPrompt prompt;
    link::AdapterLink link{bus, log};

    EXPECT_EQ(link::ConnectAdapter(link, prompt, false).outcome, link::ConnectOutcome::Connected);

    // A single Open in the list shows that devices which do not match are passed over without
    // being opened. The indexes into the transcript below depend on this exact sequence.
    EXPECT_EQ(bus.calls(), (std::vector{UsbCall::Init, UsbCall::FindBusses, UsbCall::FindDevices,
                                        UsbCall::SetDebug, UsbCall::GetBusses, UsbCall::Open,
                                        UsbCall::SetConfiguration, UsbCall::ClaimInterface}));
    const auto& calls = bus.transcript();
    EXPECT_EQ(calls[3].value, 0);                // debug level
    EXPECT_EQ(calls[5].device, bus.idOf(first)); // not the other product, not the adapter on bus 2
    EXPECT_NE(calls[5].device, otherProduct);
    EXPECT_NE(calls[5].device, bus.idOf(onBus2));
    EXPECT_EQ(calls[6].value, 1); // configuration
    EXPECT_EQ(calls[7].value, 0); // interface
}

TEST(VirtualBus, TranscriptStatesPacketsEndpointsTimeoutsAndResults) {
    Rig rig;
    ASSERT_EQ(rig.connect(), link::ConnectOutcome::Connected);
    // Drops the calls of the connection, so that entry 0 is the write of the programming enable
    // and entry 1 its read.
    rig.bus.clearTranscript();

    EXPECT_TRUE(link::ProgrammingEnable(rig.link));
    EXPECT_EQ(link::ReadSignature(rig.link).bytes, (Signature{0x1E, 0x94, 0x03}));

    EXPECT_EQ(rig.bus.bulkSteps(), (std::vector{Write(packets::ProgrammingEnable(), 5000), Read(5000),
                                                Write(packets::ReadSignature(), 1000), Read(1000)}));
    EXPECT_EQ(rig.bus.writes(), (std::vector{packets::ProgrammingEnable(), packets::ReadSignature()}));
    EXPECT_EQ(rig.bus.transcript()[1].bytes.size(), 64u);
    // The reply begins with the second byte of the command AC 53, which is the echo that marks a
    // successful enable.
    EXPECT_EQ(rig.bus.transcript()[1].bytes[0], 0x53);
    EXPECT_EQ(Describe(rig.bus.bulkSteps()[0]), "write 02 t=5000 AC 53 = 64");
    EXPECT_EQ(Describe(rig.bus.bulkSteps()[1]), "read 81 t=5000 = 64");

    rig.bus.clearTranscript();
    // Only the transcript stops; the transaction after it still runs and succeeds.
    rig.bus.setRecording(false);
    EXPECT_TRUE(link::ProgrammingEnable(rig.link));
    EXPECT_TRUE(rig.bus.transcript().empty());
}

TEST(VirtualBus, RefusalsAndLibraryErrorsFireOnceOrAlways) {
    struct Case {
        const char* name;
        void (*arm)(VirtualBus&, Persistence);
        link::ConnectOutcome outcome;
    };
    // The lambdas capture nothing, so they convert to the plain function pointer in Case. A
    // refused open gives NotFound, the same outcome as an adapter that is not there.
    const Case cases[] = {
        {"open", [](VirtualBus& bus, Persistence p) { bus.refuseOpen(p); }, link::ConnectOutcome::NotFound},
        {"configuration", [](VirtualBus& bus, Persistence p) { bus.refuseConfiguration(p); },
         link::ConnectOutcome::ConfigurationRefused},
        {"claim", [](VirtualBus& bus, Persistence p) { bus.refuseClaim(p); },
         link::ConnectOutcome::ClaimRefused},
        {"library error", [](VirtualBus& bus, Persistence p) { bus.throwFrom(UsbCall::FindDevices, p); },
         link::ConnectOutcome::LibraryError},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fault armed Once is used up by the first connection, so the second succeeds. One armed
        // Always, on the other rig, fails both and goes away only with clearFaults().
        Rig once;
        c.arm(once.bus, Persistence::Once);
        EXPECT_EQ(once.connect(), c.outcome);
        EXPECT_EQ(once.connect(), link::ConnectOutcome::Connected);

        Rig always;
        c.arm(always.bus, Persistence::Always);
        EXPECT_EQ(always.connect(), c.outcome);
        EXPECT_EQ(always.connect(), c.outcome);
        always.bus.clearFaults();
        EXPECT_EQ(always.connect(), link::ConnectOutcome::Connected);
    }
}

TEST(VirtualBus, AThrowingCallIsRecordedAsThrown) {
    Rig rig;
    // FindAdapter() is called here without the connection around it, so the scan is made by hand:
    // before one, getBusses() returns null and there would be nothing to open. The exception also
    // reaches the caller, where ConnectAdapter() turns it into LibraryError.
    rig.bus.findBusses();
    rig.bus.findDevices();
    rig.bus.throwFrom(UsbCall::Open);
    EXPECT_THROW(link::FindAdapter(rig.bus), std::runtime_error);
    EXPECT_TRUE(rig.bus.transcript().back().threw);
    EXPECT_EQ(rig.bus.transcript().back().call, UsbCall::Open);
}

TEST(VirtualBus, UnpluggedAdapterFailsItsHandleUntilOpenedAgain) {
    Rig rig;
    ASSERT_EQ(rig.connect(), link::ConnectOutcome::Connected);
    // A second handle opened before the unplug, kept to show that plugging the adapter in again
    // does not revive old handles.
    usb_dev_handle* const spareHandle = rig.bus.open(rig.bus.usbDevice(rig.adapter));
    rig.bus.detach(rig.adapter);
    rig.bus.clearTranscript();
    rig.log.lines.clear();

    EXPECT_FALSE(link::ProgrammingEnable(rig.link));
    // No read follows the failed write: the transaction gives up at once.
    EXPECT_EQ(rig.bus.bulkSteps(), (std::vector{Write(packets::ProgrammingEnable(), 5000, kResultNoDevice)}));
    EXPECT_EQ(rig.log.lines, (std::vector<std::string>{"ERR\n"}));
    EXPECT_EQ(rig.bus.open(rig.bus.usbDevice(rig.adapter)), nullptr);
    EXPECT_EQ(rig.connect(), link::ConnectOutcome::NotFound); // the rescan no longer lists it

    rig.bus.reattach(rig.adapter);
    EXPECT_EQ(rig.bus.bulkWrite(spareHandle, 2, "x", 1, 1000), kResultNoDevice);
    EXPECT_EQ(rig.adapter.coreMode(), chips::ChipFamily::Avr);
    ASSERT_EQ(rig.connect(), link::ConnectOutcome::Connected);
    EXPECT_NE(rig.link.handle, spareHandle);
    EXPECT_TRUE(link::ProgrammingEnable(rig.link)); // the chip stayed in the socket
}

TEST(VirtualBus, ListsChangeOnlyWithARescan) {
    testing::StrictBus bus;
    EXPECT_EQ(bus.getBusses(), nullptr);
    const DeviceId device = bus.attachDevice(0x1234, 0x0001);
    EXPECT_EQ(bus.findBusses(), 1);
    EXPECT_EQ(bus.findDevices(), 1);
    ASSERT_NE(bus.getBusses(), nullptr);
    EXPECT_EQ(bus.getBusses()->devices, bus.usbDevice(device));
    bus.detach(device);
    EXPECT_EQ(bus.getBusses()->devices, bus.usbDevice(device));
    // The return value counts changes and not devices: it is 1 here although the new list is
    // empty. Until this rescan the old list still names the detached device.
    EXPECT_EQ(bus.findDevices(), 1);
    EXPECT_EQ(bus.getBusses()->devices, nullptr);
}

TEST(VirtualBus, TransferFaultsAtTheNthTransferOrForACommand) {
    Rig rig;
    ASSERT_EQ(rig.connect(), link::ConnectOutcome::Connected);
    ASSERT_TRUE(link::ProgrammingEnable(rig.link));
    rig.bus.clearTranscript();
    // Writes are counted from the moment of arming, so at(2) hits the second signature request
    // and, being used once, spares the third. The other fault hits the read after every 58 00
    // command.
    rig.bus.injectFault(TransferFault{}.onWrites().at(2));
    rig.bus.injectFault(TransferFault{}.onReads().timingOut().forCommand({0x58, 0x00}).always());

    EXPECT_TRUE(link::ReadSignature(rig.link).received);
    EXPECT_FALSE(link::ReadSignature(rig.link).received); // its write is the second
    EXPECT_TRUE(link::ReadSignature(rig.link).received);
    EXPECT_FALSE(link::ReadLockBits(rig.link).received);
    EXPECT_FALSE(link::ReadLockBits(rig.link).received);
    const link::ByteReply low = link::ReadLowConfigByte(rig.link); // the lost replies left no backlog
    EXPECT_TRUE(low.received);
    EXPECT_EQ(low.value, 0xE1);

    const auto signature = packets::ReadSignature();
    const auto lock = packets::ReadLockBits();
    // A failed write is followed by no read, while a read that timed out is followed by another of
    // 100 ms, which clears a late reply out of the way of the next command.
    EXPECT_EQ(rig.bus.bulkSteps(),
              (std::vector{Write(signature, 1000), Read(1000), Write(signature, 1000, kResultIoError),
                           Write(signature, 1000), Read(1000), Write(lock, 1000), Read(1000, kResultTimedOut),
                           Read(100, kResultTimedOut), Write(lock, 1000), Read(1000, kResultTimedOut),
                           Read(100, kResultTimedOut), Write(packets::ReadLowConfigByte(), 1000), Read(1000)}));
}

TEST(VirtualBus, UnplugInTheMiddleOfAPageLoad) {
    Rig rig;
    ASSERT_EQ(rig.connect(), link::ConnectOutcome::Connected);
    rig.bus.clearTranscript();
    // Reads and writes both count: the header's write and read and the first data write pass, and
    // the fourth transfer finds the device gone.
    rig.bus.unplugAfterTransfers(3);
    const std::vector<std::uint8_t> page(128, 0x5A);

    EXPECT_FALSE(link::LoadFlashPage(rig.link, 1, page));

    // Every byte of the page is 0x5A, so both halves make equal packets and this one stands for
    // either data write.
    const auto data = packets::FlashPageData(std::span(page).first(64));
    EXPECT_EQ(rig.bus.bulkSteps(),
              (std::vector{Write(packets::LoadFlashPageHeader(1), 1000), Read(1000), Write(data, 1000),
                           Read(1000, kResultNoDevice), Write(data, 1000, kResultNoDevice)}));
    EXPECT_FALSE(rig.bus.isAttached(rig.bus.idOf(rig.adapter)));
}

TEST(VirtualBus, AHeldBackReplyTimesOutTheRead) {
    Rig rig;
    ASSERT_EQ(rig.connect(), link::ConnectOutcome::Connected);
    // Set in the adapter and not as a bus fault. It holds back one reply only, so the second
    // enable succeeds.
    rig.adapter.holdBackReply({0xAC, 0x53});
    rig.bus.clearTranscript();

    EXPECT_FALSE(link::ProgrammingEnable(rig.link));
    EXPECT_TRUE(link::ProgrammingEnable(rig.link));
    EXPECT_EQ(rig.bus.bulkSteps(),
              (std::vector{Write(packets::ProgrammingEnable(), 5000), Read(5000, kResultTimedOut),
                           Read(100, kResultTimedOut), Write(packets::ProgrammingEnable(), 5000), Read(5000)}));
}

TEST(VirtualBus, OtherDevicesAnswerNoTransfer) {
    testing::StrictBus bus;
    const DeviceId other = bus.attachDevice(0x03EB, 0x2051);
    usb_dev_handle* handle = bus.open(bus.usbDevice(other));
    // Opening a foreign device works; it is the bulk transfers that fail, in both directions.
    ASSERT_NE(handle, nullptr);
    char reply[64];
    EXPECT_EQ(bus.bulkWrite(handle, 2, reply, 64, 1000), kResultIoError);
    EXPECT_EQ(bus.bulkRead(handle, 0x81, reply, 64, 1000), kResultIoError);
    EXPECT_EQ(bus.close(handle), 0);
    EXPECT_EQ(bus.close(handle), kResultBadHandle);
    EXPECT_THROW((void)bus.adapter(other), std::out_of_range);
}

} // namespace
} // namespace strizh::sim
