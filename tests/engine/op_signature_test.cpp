/*
 * Checks the operation that reads a chip's three signature bytes and writes them to the log as
 * hexadecimal text. Each test sets up the simulated chip or the fault, runs the operation once per
 * rig and compares the log with the packets sent. The operation acts only for chip 0 with a live
 * connection; otherwise the log and the bus stay untouched. Once it has tried to enable
 * programming it sends the leave command, also after a refusal or a lost reply.
 */
#include "engine/support/OperationRig.h"
#include "operations/Signature.h"

#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using operations::OperationStatus;
using operations::ShowSignature;
using sim::Read;
using sim::Write;

TEST(ShowSignature, ListsTheThreeBytesInReplyOrder) {
    OperationRig rig(0);
    rig.simChip().setSignature(sim::kRevisedLm101Signature);
    const auto result = ShowSignature(rig.link, rig.chip);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(rig.log.lines, Lines({"Сигнатура микросхемы:", "1E", "93", "08"}));
    // Spells out each write with its matching read, because the order and the timeouts count: the
    // signature is valid only between the enable and the leave.
    EXPECT_EQ(rig.steps(), (std::vector<sim::BulkStep>{
                               Write(Packet({0xAC, 0x53}), 5000),
                               Read(5000),
                               Write(Packet({0x30, 0x00, 0x00, 0x00}), 1000),
                               Read(1000),
                               Write(Packet({0xAA, 0xAA}), 5000),
                               Read(5000),
                           }));
}

// 0x0A and 0x00 would lose their leading zero without padding, and 0xFF shows the letter case.
TEST(ShowSignature, ShowsEveryByteAsTwoUpperCaseDigits) {
    OperationRig rig(0);
    rig.simChip().setSignature({0x00, 0xFF, 0x0A});
    ShowSignature(rig.link, rig.chip);
    EXPECT_EQ(rig.log.lines, Lines({"Сигнатура микросхемы:", "00", "FF", "0A"}));
}

TEST(ShowSignature, IgnoresOtherChipsAndAMissingConnectionSilently) {
    for (int index = 1; index < chips::kChipCount; ++index) {
        OperationRig rig(index);
        // The old line acts as a marker: clearing the log or adding to it would be noticed.
        rig.log.lines = {"earlier"};
        ShowSignature(rig.link, rig.chip);
        EXPECT_EQ(rig.log.lines, Lines({"earlier"})) << rig.chip.labelText;
        EXPECT_TRUE(rig.steps().empty()) << rig.chip.labelText;
    }
    OperationRig rig(0);
    rig.link.connected = false;
    rig.log.lines = {"earlier"};
    EXPECT_EQ(ShowSignature(rig.link, rig.chip).status, OperationStatus::NotConnected);
    EXPECT_EQ(rig.log.lines, Lines({"earlier"}));
    EXPECT_EQ(rig.log.colour, report::LogColour::Black);
    EXPECT_TRUE(rig.steps().empty());
}

// The heading is not written until the enable has succeeded, so a refusal only appends hints to
// what was there.
TEST(ShowSignature, RefusedEnableKeepsTheLogAndAddsTheHints) {
    OperationRig rig(0);
    rig.adapter.removeChip();
    rig.log.lines = {"earlier"};
    const auto result = ShowSignature(rig.link, rig.chip);
    EXPECT_EQ(result.status, OperationStatus::EnableRefused);
    EXPECT_EQ(rig.log.lines, LinesThenHints({"earlier"}));
    EXPECT_EQ(rig.writes(), (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0xAA, 0xAA})}));
}

// The question marks keep a lost reply apart from a chip that really answered with zeros, which
// would show as 00. As the status is still Completed, failedTransfers is what tells a caller about
// the loss.
TEST(ShowSignature, ShowsQuestionMarksForASignatureThatNeverArrived) {
    OperationRig rig(0);
    rig.adapter.holdBackReply({0x30});
    const auto result = ShowSignature(rig.link, rig.chip);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.failedTransfers, 1u);
    EXPECT_EQ(rig.log.lines, Lines({"Сигнатура микросхемы:", "ERR\n", "??", "??", "??"}));
    // The operation still leaves programming mode.
    EXPECT_EQ(rig.writes().back(), Packet({0xAA, 0xAA}));
    EXPECT_FALSE(rig.adapter.programmingMode());
}

} // namespace
} // namespace strizh::testing
