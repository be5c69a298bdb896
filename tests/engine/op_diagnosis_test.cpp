// The diagnosis of a chip that does not answer: each finding on the simulated adapter, and that
// nothing is ever written.
#include "engine/support/OperationRig.h"
#include "link/ClockCodes.h"
#include "operations/Diagnosis.h"

#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using operations::ClockChoice;
using operations::ClockSource;
using operations::DiagnoseChip;
using operations::Diagnosis;
using operations::FindingCode;

constexpr int kAtmega16 = 1;
constexpr int kLm101 = 0;
constexpr int kLm201 = 5;
constexpr int kIsp1M = 1, kIsp500k = 2, kIsp250k = 3, kIsp125k = 4, kIsp62k = 5, kIsp5k = 6;
constexpr int kClk4M = 0, kClk1M = 2, kClk32k = 5;
const ClockChoice kAvrDefault{kIsp125k, kClk1M};

std::vector<FindingCode> Codes(const Diagnosis& diagnosis) {
    std::vector<FindingCode> codes;
    for (const operations::Finding& finding : diagnosis.findings) {
        codes.push_back(finding.code);
    }
    return codes;
}

// Only programming enable, leave, the reads and the clock and core-mode commands go out.
void ExpectNothingWritten(const OperationRig& rig) {
    for (const link::CommandPacket& packet : rig.writes()) {
        const std::uint8_t command = packet[0];
        const bool reading = command == 0x30 || command == 0x50 || command == 0x58 || command == 0x20 ||
                             command == 0x28 || (command == 0xAC && packet[1] == 0x53) ||
                             (command == 0xAA && packet[1] == 0xAA) ||
                             (command == 0xBB && packet[1] == 0xBB) ||
                             (command == 0xBB && packet[1] == 0xCC) || (command == 0xEE && packet[1] == 0xEE);
        EXPECT_TRUE(reading) << "sent " << int(packet[0]) << " " << int(packet[1]);
    }
}

// A factory ATmega16 (internal RC 1 MHz) with a given clock setting and RC deviation.
struct ClockCase {
    const char* name;
    std::uint8_t low;
    double rcDeviation;
    std::optional<std::uint32_t> boardHz;
    ClockChoice start;
    std::vector<FindingCode> codes;
    ClockSource source;
    std::optional<int> neededClk;
    int fastestIsp;
    int fastestIspClk;
};

TEST(Diagnosis, FindsTheClockSourceAndTheFastestReliableIspClock) {
    const std::vector<ClockCase> cases = {
        // 250 kHz is exactly a quarter of 1 MHz: the edge, where bytes start to go wrong.
        {"RC 1 MHz",
         0xE1,
         0.0,
         {},
         kAvrDefault,
         {FindingCode::ChipFine},
         ClockSource::InternalRc,
         {},
         kIsp125k,
         kClk1M},
        // 250 kHz reads exactly on this chip, but another of its setting may run 3 % slow.
        {"RC 1 MHz, 2 % fast",
         0xE1,
         0.02,
         {},
         kAvrDefault,
         {FindingCode::ChipFine},
         ClockSource::InternalRc,
         {},
         kIsp125k,
         kClk1M},
        {"RC 8 MHz",
         0xE4,
         0.0,
         {},
         kAvrDefault,
         {FindingCode::ChipFine},
         ClockSource::InternalRc,
         {},
         kIsp1M,
         kClk1M},
        {"RC 1 MHz asked for 1 MHz ISP",
         0xE1,
         0.0,
         {},
         {kIsp1M, kClk1M},
         {FindingCode::SlowIspOnly},
         ClockSource::InternalRc,
         {},
         kIsp125k,
         kClk1M},
        {"a board with an 8 MHz crystal",
         0xEF,
         0.0,
         8'000'000,
         kAvrDefault,
         {FindingCode::ChipFine},
         ClockSource::Xtal1OnBoard,
         {},
         kIsp1M,
         kClk1M},
        {"a board at 300 kHz",
         0xE0,
         0.0,
         300'000,
         kAvrDefault,
         {FindingCode::SlowIspOnly},
         ClockSource::Xtal1OnBoard,
         {},
         5,
         kClk1M},
        // Its board clock is too slow for 62,5 kHz, as a chip on CLK 32 kHz would be.
        {"a board at 100 kHz",
         0xE0,
         0.0,
         100'000,
         kAvrDefault,
         {FindingCode::SlowIspOnly},
         ClockSource::Xtal1OnBoard,
         {},
         kIsp5k,
         kClk1M},
        {"external clock, CLK 1 MHz",
         0xE0,
         0.0,
         {},
         kAvrDefault,
         {FindingCode::ChipFine},
         ClockSource::Xtal1FromClk,
         {},
         kIsp125k,
         kClk1M},
        {"external clock, CLK 32 kHz",
         0xE0,
         0.0,
         {},
         {kIsp125k, kClk32k},
         {FindingCode::ClockFromXtal1},
         ClockSource::Xtal1FromClk,
         kClk4M,
         kIsp500k,
         kClk4M},
        {"low-frequency crystal, CLK 32 kHz",
         0xE9,
         0.0,
         {},
         {kIsp125k, kClk32k},
         {FindingCode::ClockFromXtal1},
         ClockSource::Xtal1FromClk,
         kClk32k,
         kIsp5k,
         kClk32k},
        // It answers at a faster CLK, but its oscillator is made for the watch crystal: the faster
        // CLK is the cause.
        {"low-frequency crystal, CLK 1 MHz",
         0xE9,
         0.0,
         {},
         kAvrDefault,
         {FindingCode::WatchCrystalClk},
         ClockSource::Xtal1FromClk,
         kClk32k,
         kIsp5k,
         kClk32k},
    };
    for (const ClockCase& c : cases) {
        OperationRig rig(kAtmega16);
        rig.simChip().setConfigByte(sim::ConfigByte::Low, c.low);
        rig.simChip().setRcDeviation(c.rcDeviation);
        if (c.boardHz) {
            rig.adapter.putOnBoard(*c.boardHz);
        }
        const Diagnosis diagnosis = DiagnoseChip(rig.link, rig.chip, c.start);
        EXPECT_EQ(Codes(diagnosis), c.codes) << c.name;
        EXPECT_EQ(diagnosis.clockSource, c.source) << c.name;
        EXPECT_EQ(diagnosis.neededClk, c.neededClk) << c.name;
        EXPECT_EQ(diagnosis.fastestIsp, c.fastestIsp) << c.name;
        EXPECT_EQ(diagnosis.fastestIspClk, c.fastestIspClk) << c.name;
        EXPECT_EQ(diagnosis.lowConfig, c.low) << c.name;
        EXPECT_FALSE(diagnosis.adapterLost) << c.name;
        ExpectNothingWritten(rig);
        // Left as a selection with the clocks asked for leaves it.
        EXPECT_EQ(rig.adapter.ispClockCode(), link::IspClockCode(c.start.ispIndex)) << c.name;
        EXPECT_EQ(rig.adapter.targetClockCode(), link::TargetClockCode(c.start.targetIndex)) << c.name;
        EXPECT_EQ(rig.adapter.coreMode(), chips::ChipFamily::Avr) << c.name;
        EXPECT_FALSE(rig.adapter.programmingMode()) << c.name;
    }
}

// An 8051 chip follows ISP only below a sixteenth of its XTAL1 clock. In the socket (CLK 4 MHz)
// 250 kHz is the edge, so 125 kHz is the fastest reliable clock; on a 500 kHz board the family's
// 62,5 kHz is twice too fast and only 5 kHz answers.
TEST(Diagnosis, AnMcs51ChipNeedsSixteenTimesItsIspClock) {
    struct Case {
        const char* name;
        std::optional<std::uint32_t> boardHz;
        std::vector<FindingCode> codes;
        ClockSource source;
        int fastestIsp;
    };
    const Case cases[] = {
        {"in the socket", {}, {FindingCode::ChipFine}, ClockSource::Xtal1FromClk, kIsp125k},
        {"a board at 2 MHz", 2'000'000, {FindingCode::ChipFine}, ClockSource::Xtal1OnBoard, kIsp62k},
        {"a board at 500 kHz", 500'000, {FindingCode::SlowIspOnly}, ClockSource::Xtal1OnBoard, kIsp5k},
    };
    for (const Case& c : cases) {
        OperationRig rig(kLm201);
        if (c.boardHz) {
            rig.adapter.putOnBoard(*c.boardHz);
        }
        const ClockChoice start = operations::FamilyClocks(rig.chip);
        const Diagnosis diagnosis = DiagnoseChip(rig.link, rig.chip, start);
        EXPECT_EQ(Codes(diagnosis), c.codes) << c.name;
        EXPECT_EQ(diagnosis.clockSource, c.source) << c.name;
        EXPECT_EQ(diagnosis.fastestIsp, c.fastestIsp) << c.name;
        EXPECT_EQ(diagnosis.fastestIspClk, kClk4M) << c.name;
        ExpectNothingWritten(rig);
        EXPECT_EQ(rig.adapter.ispClockCode(), link::IspClockCode(start.ispIndex)) << c.name;
        EXPECT_EQ(rig.adapter.coreMode(), chips::ChipFamily::Mcs51) << c.name;
    }
}

// A cell that does not hold its value reads the same at every ISP clock: no clock finding.
TEST(Diagnosis, AWornCellIsNoClockTrouble) {
    OperationRig rig(kAtmega16);
    rig.simChip().wearFlashByte(0); // the first block is among the bytes every round reads
    const Diagnosis diagnosis = DiagnoseChip(rig.link, rig.chip, kAvrDefault);
    EXPECT_EQ(Codes(diagnosis), std::vector<FindingCode>{FindingCode::ChipFine});
    EXPECT_EQ(diagnosis.fastestIsp, kIsp125k);
}

TEST(Diagnosis, NothingAnswersRanksNoChipNoPowerAndNoClockTogether) {
    const std::vector<operations::Finding> expected = {{FindingCode::NoChip, 1},
                                                       {FindingCode::NoPower, 1},
                                                       {FindingCode::NoClock, 1},
                                                       {FindingCode::Wiring, 2},
                                                       {FindingCode::DeadChip, 3}};
    for (const char* setUp : {"empty socket", "no power", "board without a clock"}) {
        OperationRig rig(kAtmega16);
        if (std::string_view(setUp) == "empty socket") {
            rig.adapter.removeChip();
        } else if (std::string_view(setUp) == "no power") {
            rig.adapter.setPowered(false);
        } else {
            rig.simChip().setConfigByte(sim::ConfigByte::Low, 0xE0);
            rig.adapter.putOnBoard(0);
        }
        const Diagnosis diagnosis = DiagnoseChip(rig.link, rig.chip, kAvrDefault);
        ASSERT_EQ(diagnosis.findings.size(), expected.size()) << setUp;
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(diagnosis.findings[i].code, expected[i].code) << setUp;
            EXPECT_EQ(diagnosis.findings[i].rank, expected[i].rank) << setUp;
        }
        EXPECT_FALSE(diagnosis.answeredAt) << setUp;
        EXPECT_FALSE(diagnosis.otherFamily) << setUp;
        EXPECT_FALSE(diagnosis.fine()) << setUp;
        ExpectNothingWritten(rig);
        // Both core modes were asked, and the chip's own is set again.
        EXPECT_FALSE(WritesStartingWith(rig.writes(), {0xEE, 0xEE, 0x00, 0x00}).empty()) << setUp;
        EXPECT_EQ(rig.adapter.coreMode(), chips::ChipFamily::Avr) << setUp;
    }
}

TEST(Diagnosis, AChipOfTheOtherFamilyAnswersInTheOtherCoreModeAndIsNamed) {
    struct Case {
        int chosen;
        int inSocket;
        chips::ChipFamily family;
        chips::SignatureBytes signature;
    };
    for (const Case& c : {Case{kAtmega16, kLm201, chips::ChipFamily::Mcs51, {0x1E, 0x73, 0x01}},
                          Case{kLm201, kAtmega16, chips::ChipFamily::Avr, {0x1E, 0x94, 0x03}}}) {
        OperationRig rig(c.chosen);
        rig.adapter.insertChip(c.inSocket);
        const Diagnosis diagnosis = DiagnoseChip(rig.link, rig.chip, operations::FamilyClocks(rig.chip));
        EXPECT_EQ(Codes(diagnosis), std::vector<FindingCode>{FindingCode::OtherFamily});
        EXPECT_EQ(diagnosis.otherFamily, c.family);
        EXPECT_EQ(diagnosis.signature, c.signature);
        ASSERT_EQ(diagnosis.signatureMatches.size(), 1U);
        EXPECT_EQ(diagnosis.signatureMatches.front().chipIndex, c.inSocket);
        EXPECT_EQ(rig.adapter.coreMode(), rig.chip.family);
        ExpectNothingWritten(rig);
    }
}

TEST(Diagnosis, JudgesTheSignatureAndTheLockBits) {
    struct Case {
        int chip;
        chips::SignatureBytes signature;
        std::uint8_t lock;
        std::vector<FindingCode> codes;
        std::vector<int> matches;
    };
    const std::vector<Case> cases = {
        {kAtmega16, {0x00, 0x00, 0x00}, 0xFF, {FindingCode::SignatureZero}, {}},
        {kAtmega16, {0xFF, 0xFF, 0xFF}, 0xFF, {FindingCode::SignatureOnes}, {}},
        {kAtmega16, {0x1E, 0x12, 0x34}, 0xFF, {FindingCode::SignatureUnknown}, {}},
        // The revised ЛМ101 reports the ATmega8535's signature: both are named.
        {kAtmega16, {0x1E, 0x93, 0x08}, 0xFF, {FindingCode::SignatureOtherChip}, {0, 2}},
        {kLm101, {0x1E, 0x93, 0x08}, 0xFF, {FindingCode::ChipFine}, {0, 2}},
        {kLm101, {0x1E, 0x93, 0x07}, 0xFF, {FindingCode::ChipFine}, {0}},
        {kAtmega16, {0x1E, 0x94, 0x03}, 0xFC, {FindingCode::ReadLocked}, {1}},
        // Writing disabled, reading still allowed.
        {kAtmega16, {0x1E, 0x94, 0x03}, 0xFE, {FindingCode::ChipFine}, {1}},
        {kAtmega16,
         {0x1E, 0x97, 0x02},
         0xFC,
         {FindingCode::SignatureOtherChip, FindingCode::ReadLocked},
         {3}},
        {kLm201, {0x1E, 0x73, 0x01}, 0xFD, {FindingCode::ReadLocked}, {5}},
        {kLm201, {0x1E, 0x73, 0x01}, 0xFE, {FindingCode::ChipFine}, {5}},
    };
    for (const Case& c : cases) {
        OperationRig rig(c.chip);
        rig.simChip().setSignature(c.signature);
        rig.simChip().setLockByte(c.lock);
        const Diagnosis diagnosis = DiagnoseChip(rig.link, rig.chip, operations::FamilyClocks(rig.chip));
        EXPECT_EQ(Codes(diagnosis), c.codes) << int(c.signature[1]) << " " << int(c.lock);
        std::vector<int> matches;
        for (const chips::KnownSignature& match : diagnosis.signatureMatches) {
            matches.push_back(match.chipIndex);
        }
        EXPECT_EQ(matches, c.matches);
        EXPECT_EQ(diagnosis.lockByte, c.lock);
        ExpectNothingWritten(rig);
    }
}

// At exactly a quarter of the chip's clock a byte goes wrong now and then, so the chip answers and
// often reads right: the probe must not take that clock, whatever the dice.
TEST(Diagnosis, TheProbeNeverTakesAClockAtTheEdge) {
    for (std::uint64_t seed = 1; seed <= 40; ++seed) {
        OperationRig rig(kAtmega16);
        rig.adapter.setSeed(seed);
        rig.simChip().setRcDeviation(0.0); // 1 MHz: 250 kHz is the edge
        EXPECT_EQ(operations::FastestAnsweringIspClock(rig.link, rig.chip, kClk1M), kIsp125k) << seed;
    }
}

TEST(Diagnosis, NotConnectedSendsNothing) {
    OperationRig rig(kAtmega16);
    rig.link.connected = false;
    const Diagnosis diagnosis = DiagnoseChip(rig.link, rig.chip, kAvrDefault);
    EXPECT_TRUE(diagnosis.findings.empty());
    EXPECT_TRUE(rig.writes().empty());
}

} // namespace
} // namespace strizh::testing

namespace strizh::testing {
namespace {

// The opening of a diagnosis of a chip that answers at once: its core mode, the clocks asked for
// and programming enable; then the signature, the low configuration byte and the lock byte at
// 5 kHz; then whether the chip follows CLK, which a chip on its internal RC oscillator skips.
TEST(Diagnosis, OpensWithTheClocksAskedForThenReadsTheChipAtTheSlowestClock) {
    OperationRig rig(kAtmega16);
    rig.simChip().setRcDeviation(0);
    (void)DiagnoseChip(rig.link, rig.chip, kAvrDefault);
    const std::vector<link::CommandPacket> writes = rig.writes();
    const std::vector<link::CommandPacket> opening = {
        Packet({0xEE, 0xEE, 0xEE, 0xEE}),
        Packet({0xBB, 0xBB, 0xA5}),
        Packet({0xBB, 0xCC, 0xB1}),
        Packet({0xAC, 0x53}),
        Packet({0xAA, 0xAA}),
        Packet({0xBB, 0xBB, 0xA7}),
        Packet({0xBB, 0xCC, 0xB1}),
        Packet({0xAC, 0x53}),
        Packet({0x30}),
        Packet({0x50}),
        Packet({0x58}),
        Packet({0xAA, 0xAA}),
        // The search of --isp auto at that CLK: its reference clock, 125 kHz, first.
        Packet({0xBB, 0xCC, 0xB1}),
        Packet({0xBB, 0xBB, 0xA5}),
        Packet({0xAC, 0x53}),
    };
    ASSERT_GE(writes.size(), opening.size());
    EXPECT_EQ(std::vector<link::CommandPacket>(writes.begin(), writes.begin() + std::ssize(opening)),
              opening);
    // It ends as a selection with those clocks leaves the adapter.
    const std::vector<link::CommandPacket> closing = {Packet({0xBB, 0xBB, 0xA5}), Packet({0xBB, 0xCC, 0xB1}),
                                                      Packet({0xEE, 0xEE, 0xEE, 0xEE})};
    EXPECT_EQ(std::vector<link::CommandPacket>(writes.end() - 3, writes.end()), closing);
}

} // namespace
} // namespace strizh::testing
