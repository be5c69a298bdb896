#include "engine/support/Recorders.h"
#include "link/Connection.h"
#include "link/Transactions.h"
#include "sim/VirtualBus.h"

#include <gtest/gtest.h>
#include <stdexcept>

namespace strizh::sim {
namespace {

using link::packets::ExtendedEraseForm;
namespace packets = link::packets;

// A bus with one adapter holding an ATmega16, and an engine link on it.
struct Rig {
    VirtualBus bus;
    SimAdapter& adapter = bus.attachAdapter();
    testing::RecordingLog log;
    testing::RecordingPrompt prompt;
    link::AdapterLink link{bus, log};

    Rig() { adapter.insertChip(ChipKind::Atmega16); }
    link::ConnectOutcome connect() { return link::ConnectAdapter(link, prompt, true).outcome; }
};

TEST(VirtualBus, ConnectionOpensTheFirstAdapterInBusAndDeviceOrder) {
    VirtualBus bus;
    SimAdapter& onBus2 = bus.attachAdapter(2);
    const DeviceId otherProduct = bus.attachDevice(0x03EB, 0x2051, 1);
    SimAdapter& first = bus.attachAdapter(1);
    bus.attachAdapter(1);
    testing::RecordingLog log;
    testing::RecordingPrompt prompt;
    link::AdapterLink link{bus, log};

    EXPECT_EQ(link::ConnectAdapter(link, prompt, false).outcome, link::ConnectOutcome::Connected);

    EXPECT_EQ(bus.calls(), (std::vector{UsbCall::Init, UsbCall::FindBusses, UsbCall::FindDevices,
                                        UsbCall::SetDebug, UsbCall::GetBusses, UsbCall::Open,
                                        UsbCall::SetConfiguration, UsbCall::ClaimInterface}));
    const auto& calls = bus.transcript();
    EXPECT_EQ(calls[3].value, 1);                // debug level
    EXPECT_EQ(calls[5].device, bus.idOf(first)); // not the other product, not the adapter on bus 2
    EXPECT_NE(calls[5].device, otherProduct);
    EXPECT_NE(calls[5].device, bus.idOf(onBus2));
    EXPECT_EQ(calls[6].value, 1); // configuration
    EXPECT_EQ(calls[7].value, 0); // interface
}

TEST(VirtualBus, TranscriptStatesPacketsEndpointsTimeoutsAndResults) {
    Rig rig;
    ASSERT_EQ(rig.connect(), link::ConnectOutcome::Connected);
    rig.bus.clearTranscript();

    EXPECT_TRUE(link::ProgrammingEnable(rig.link));
    EXPECT_EQ(link::ReadSignature(rig.link).bytes, (Signature{0x1E, 0x94, 0x03}));

    EXPECT_EQ(rig.bus.bulkSteps(), (std::vector{Write(packets::ProgrammingEnable(), 5000), Read(5000),
                                                Write(packets::ReadSignature(), 1000), Read(1000)}));
    EXPECT_EQ(rig.bus.writes(), (std::vector{packets::ProgrammingEnable(), packets::ReadSignature()}));
    EXPECT_EQ(rig.bus.transcript()[1].bytes.size(), 64u);
    EXPECT_EQ(rig.bus.transcript()[1].bytes[0], 0x53);
    EXPECT_EQ(Describe(rig.bus.bulkSteps()[0]), "write 02 t=5000 AC 53 = 64");
    EXPECT_EQ(Describe(rig.bus.bulkSteps()[1]), "read 81 t=5000 = 64");
}

} // namespace
} // namespace strizh::sim
