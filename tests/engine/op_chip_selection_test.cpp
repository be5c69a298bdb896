// The chip selection on the adapter without a window, the socket probe and the signature read of
// any chip: the pieces a front end without the window's chip list needs.
#include "engine/support/OperationRig.h"
#include "operations/ChipIdentity.h"
#include "operations/ChipSelection.h"

#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using operations::OperationStatus;
using sim::Read;
using sim::Write;

// Chip 3 gets three exchanges in a fixed order: ISP clock (0xBB 0xBB), target clock (0xBB 0xCC),
// then the core mode packet. Each write is followed by the read of its reply before the next
// packet goes out.
TEST(SelectChipOnAdapter, SendsTheFamilyClocksAndCoreModeInTheSelectionOrder) {
    OperationRig avr(3);
    const auto result =
        operations::SelectChipOnAdapter(avr.link, avr.chip, operations::FamilyClocks(avr.chip));
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(avr.steps(), (std::vector<sim::BulkStep>{
                               Write(Packet({0xBB, 0xBB, 0xA5}), 5000),
                               Read(5000),
                               Write(Packet({0xBB, 0xCC, 0xB1}), 5000),
                               Read(5000),
                               Write(Packet({0xEE, 0xEE, 0xEE, 0xEE}), 1000),
                               Read(1000),
                           }));

    OperationRig mcs51(6);
    // Clocks that cannot be selected are still sent: the family values for this chip go out as
    // 0xA6 and 0xB0.
    EXPECT_FALSE(operations::ClocksSelectable(mcs51.chip));
    operations::SelectChipOnAdapter(mcs51.link, mcs51.chip, operations::FamilyClocks(mcs51.chip));
    EXPECT_EQ(WritesStartingWith(mcs51.writes(), {0xBB}),
              (std::vector<link::CommandPacket>{Packet({0xBB, 0xBB, 0xA6}), Packet({0xBB, 0xCC, 0xB0})}));
    // The core mode packet comes last here too, and its last two bytes tell the families apart:
    // 0x00 0x00 for the 8051 chip, 0xEE 0xEE for chip 3.
    EXPECT_EQ(mcs51.writes().back(), Packet({0xEE, 0xEE, 0x00, 0x00}));
    EXPECT_EQ(mcs51.adapter.coreMode(), chips::ChipFamily::Mcs51);
}

TEST(SelectChipOnAdapter, ChosenClocksReplaceTheFamilyOnes) {
    OperationRig rig(1);
    // Index 6 reaches the adapter as 0xA7 and index 5 as 0xB5. Two different indexes make a swap
    // of the clocks visible.
    operations::SelectChipOnAdapter(rig.link, rig.chip, {.ispIndex = 6, .targetIndex = 5});
    EXPECT_EQ(rig.adapter.ispClockCode(), 0xA7);
    EXPECT_EQ(rig.adapter.targetClockCode(), 0xB5);
}

TEST(SelectChipOnAdapter, NotConnectedSendsNothing) {
    OperationRig rig(1);
    rig.link.connected = false;
    const auto result =
        operations::SelectChipOnAdapter(rig.link, rig.chip, operations::FamilyClocks(rig.chip));
    EXPECT_EQ(result.status, OperationStatus::NotConnected);
    EXPECT_TRUE(rig.writes().empty());
    EXPECT_EQ(rig.log.lines, Lines({"USB программатор не подключен! Проверьте подключение"}));
}

TEST(SelectChipOnAdapter, AFailedClockTransferIsCountedAndHinted) {
    OperationRig rig(1);
    // Both bytes are needed to single out the ISP clock: the target clock packet also starts with
    // 0xBB.
    rig.adapter.holdBackReply({0xBB, 0xBB});
    const auto result =
        operations::SelectChipOnAdapter(rig.link, rig.chip, operations::FamilyClocks(rig.chip));
    // Completed says only that the sequence ran to its end. A lost reply shows in failedTransfers
    // and makes succeeded() false, so a caller must not judge by the status alone.
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.failedTransfers, 1U);
    EXPECT_FALSE(result.succeeded());
    EXPECT_EQ(rig.log.lines, EnableFailureLines());
    EXPECT_EQ(rig.writes().size(), 3U) << "the rest still goes out";
}

TEST(ProbeChip, TrueOnlyWithAChipAndAlwaysLeavesProgrammingMode) {
    OperationRig rig(1);
    EXPECT_TRUE(operations::ProbeChip(rig.link));
    EXPECT_FALSE(rig.adapter.programmingMode());
    rig.adapter.removeChip();
    EXPECT_FALSE(operations::ProbeChip(rig.link));
    EXPECT_TRUE(rig.log.lines.empty()) << "a refusal is not reported";
    // Two probes give two identical pairs: the leave packet 0xAA 0xAA follows the enable even when
    // the enable was refused.
    EXPECT_EQ(rig.writes(), (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0xAA, 0xAA}),
                                                              Packet({0xAC, 0x53}), Packet({0xAA, 0xAA})}));
}

TEST(ReadChipSignature, ReadsAnyChipAndLeavesRefusalsToTheCaller) {
    OperationRig rig(5);
    // Three different bytes, so a wrong order in the result would fail the comparison.
    rig.simChip().setSignature({0x1E, 0x51, 0x0A});
    const operations::SignatureRead read = operations::ReadChipSignature(rig.link);
    EXPECT_EQ(read.result.status, OperationStatus::Completed);
    EXPECT_TRUE(read.received);
    EXPECT_EQ(read.signature, (operations::Signature{0x1E, 0x51, 0x0A}));
    EXPECT_EQ(read.result.bytesRead, 3U);
    EXPECT_TRUE(rig.log.lines.empty());

    rig.adapter.removeChip();
    const operations::SignatureRead refused = operations::ReadChipSignature(rig.link);
    // The status is the only report of the refusal, as the log stays empty.
    EXPECT_EQ(refused.result.status, OperationStatus::EnableRefused);
    EXPECT_TRUE(rig.log.lines.empty());
    EXPECT_FALSE(rig.adapter.programmingMode());
}

TEST(ReadChipSignature, AReplyThatNeverCameIsNotReceived) {
    OperationRig rig(1);
    rig.adapter.holdBackReply({0x30});
    const operations::SignatureRead read = operations::ReadChipSignature(rig.link);
    // The enable worked, so the status is Completed; received is what separates a missing
    // signature from one that was read. One lost reply leaves no byte counted.
    EXPECT_EQ(read.result.status, OperationStatus::Completed);
    EXPECT_FALSE(read.received);
    EXPECT_EQ(read.result.bytesRead, 0U);
    EXPECT_EQ(read.result.failedTransfers, 1U);
}

} // namespace
} // namespace strizh::testing
