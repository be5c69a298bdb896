#include "engine/support/OperationRig.h"
#include "link/ClockCodes.h"
#include "link/Packets.h"
#include "operations/IspClockSearch.h"

#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <set>
#include <string>

namespace strizh::operations {
namespace {

namespace packets = link::packets;
using testing::OperationRig;

constexpr int kAtmega16 = 1;
// ISP items
constexpr int k2MHz = 0, k1MHz = 1, k500kHz = 2, k250kHz = 3, k125kHz = 4, k62kHz = 5, k5kHz = 6;
// CLK items
constexpr int kClk4M = 0, kClk1M = 2, kClk500k = 3, kClk32k = 5;

struct Case {
    std::string name;
    std::uint8_t clockSelect;           // low byte bits 3..0
    double rcDeviation;                 // internal RC only
    std::optional<std::uint32_t> board; // none: in the socket, on CLK
    int clk;                            // CLK item running before the search
    bool mayChangeClk;
    int chosen; // ISP item
    int clkAfter;
    std::optional<int> faster;
    ClockVerdict fasterVerdict;
};

void PrintTo(const Case& c, std::ostream* out) {
    *out << c.name;
}

void Prepare(OperationRig& rig, const Case& c, std::uint64_t seed) {
    rig.adapter.setSeed(seed);
    sim::SimChip& chip = rig.simChip();
    chip.setConfigByte(sim::ConfigByte::Low, static_cast<std::uint8_t>(0xE0 | c.clockSelect));
    chip.setRcDeviation(c.rcDeviation);
    if (c.board) {
        rig.adapter.putOnBoard(*c.board);
    }
    (void)link::SetTargetClock(rig.link, link::TargetClockCode(c.clk));
    (void)link::SetIspClock(rig.link, link::IspClockCode(k125kHz));
    rig.bus.clearTranscript();
}

IspSearchResult Search(OperationRig& rig, const Case& c) {
    return SearchIspClock(rig.link, rig.chip, {.start = {k125kHz, c.clk}, .mayChangeClk = c.mayChangeClk, .boardClockHz = {}});
}

class IspClockSearchTable : public ::testing::TestWithParam<Case> {};

// Each case over many seeds: the marginal clocks flip bytes at random, and a search that took a
// clock passing once would show it on some seed.
TEST_P(IspClockSearchTable, ChoosesTheFastestReliableClockOnEverySeed) {
    const Case& c = GetParam();
    for (std::uint64_t seed = 1; seed <= 25; ++seed) {
        OperationRig rig(kAtmega16);
        Prepare(rig, c, seed);
        const IspSearchResult result = Search(rig, c);
        ASSERT_EQ(result.outcome, IspSearchOutcome::Found) << "seed " << seed;
        EXPECT_EQ(result.ispIndex, c.chosen) << "seed " << seed;
        EXPECT_EQ(result.targetIndex, c.clkAfter) << "seed " << seed;
        EXPECT_EQ(result.fasterIndex, c.faster) << "seed " << seed;
        if (c.faster && c.fasterVerdict == ClockVerdict::AboveSetting) {
            EXPECT_EQ(result.fasterVerdict, ClockVerdict::AboveSetting);
        } else if (c.faster) {
            EXPECT_NE(result.fasterVerdict, ClockVerdict::AboveSetting) << "seed " << seed;
        }
        // The adapter is left at the chosen clocks.
        EXPECT_EQ(rig.adapter.ispClockCode(), link::IspClockCode(c.chosen));
        EXPECT_EQ(rig.adapter.targetClockCode(), link::TargetClockCode(c.clkAfter));
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chips, IspClockSearchTable,
    ::testing::Values(
        // 8 MHz RC, 3 % fast: 2 МГц would pass the reads, but a slow chip of the setting fails it.
        Case{"Rc8MHzFast", 0x4, +0.03, std::nullopt, kClk1M, false, k1MHz, kClk1M, k2MHz,
             ClockVerdict::AboveSetting},
        Case{"Rc8MHzSlow", 0x4, -0.03, std::nullopt, kClk1M, false, k1MHz, kClk1M, k2MHz,
             ClockVerdict::AboveSetting},
        Case{"Rc1MHzFactory", 0x1, 0.0, std::nullopt, kClk1M, true, k125kHz, kClk1M, k250kHz,
             ClockVerdict::AboveSetting},
        // A 16 MHz board follows 2 МГц exactly.
        Case{"Board16MHz", 0xF, 0.0, 16'000'000, kClk1M, true, k2MHz, kClk4M, std::nullopt,
             ClockVerdict::Agreed},
        // An 8 MHz board is marginal at 2 МГц: about one byte in a hundred wrong.
        Case{"Board8MHzEdge", 0xF, 0.0, 8'000'000, kClk1M, false, k1MHz, kClk1M, k2MHz,
             ClockVerdict::Differed},
        // The chip's first answer, at the default 125 кГц, is marginal (CLK 500 кГц): the reference
        // must be a slower clock.
        Case{"FirstAnswerMarginal", 0x0, 0.0, std::nullopt, kClk500k, false, k62kHz, kClk500k, k125kHz,
             ClockVerdict::Differed},
        // "Внешний тактовый сигнал" in the socket: CLK 4 МГц, then 500 кГц (1 МГц is the edge).
        Case{"ExternalClockClkAuto", 0x0, 0.0, std::nullopt, kClk1M, true, k500kHz, kClk4M, k1MHz,
             ClockVerdict::Differed},
        Case{"ExternalClockFromSilence", 0x0, 0.0, std::nullopt, kClk32k, true, k500kHz, kClk4M, k1MHz,
             ClockVerdict::Differed},
        Case{"ExternalClockFixedClk", 0x0, 0.0, std::nullopt, kClk1M, false, k125kHz, kClk1M, k250kHz,
             ClockVerdict::Differed},
        // The low-frequency crystal setting runs on CLK 32 кГц: only 5 кГц follows it, and the
        // watch crystal's rule says so before any read.
        Case{"WatchCrystalClkAuto", 0x9, 0.0, std::nullopt, kClk1M, true, k5kHz, kClk32k, k62kHz,
             ClockVerdict::AboveSetting},
        // An external RC network of 4.1 MHz on "3.0 - 8.0 МГц" follows 1 МГц today, but an
        // uncalibrated network of the same setting may run at 3 MHz: 500 кГц.
        Case{"ExternalRcAtTheLowEnd", 0x7, 0.0, 4'100'000, kClk1M, false, k500kHz, kClk1M, k1MHz,
             ClockVerdict::AboveSetting}),
    [](const auto& info) { return info.param.name; });

// A board clock that is stated (--board-clock) takes the place of the external RC's range, and
// plans a crystal board at that clock.
TEST(IspClockSearch, AStatedBoardClockSetsTheCeiling) {
    const struct {
        std::string name;
        std::uint8_t clockSelect;
        std::uint32_t board;
    } cases[] = {
        {"external RC at the stated 4.1 MHz (its range alone would allow 500 кГц)", 0x7, 4'100'000},
        {"crystal at the stated 6 MHz (2 МГц would pass a read now and then)", 0xF, 6'000'000},
    };
    for (const auto& c : cases) {
        OperationRig rig(kAtmega16);
        rig.simChip().setConfigByte(sim::ConfigByte::Low, static_cast<std::uint8_t>(0xE0 | c.clockSelect));
        rig.adapter.putOnBoard(c.board);
        const IspSearchResult result =
            SearchIspClock(rig.link, rig.chip,
                           {.start = {k125kHz, kClk1M}, .mayChangeClk = false, .boardClockHz = double(c.board)});
        ASSERT_EQ(result.outcome, IspSearchOutcome::Found) << c.name;
        EXPECT_EQ(result.ispIndex, k1MHz) << c.name;
        EXPECT_EQ(result.fasterIndex, k2MHz) << c.name;
        EXPECT_EQ(result.fasterVerdict, ClockVerdict::AboveSetting) << c.name;
    }
}

TEST(IspClockSearch, ChipWithoutClockIsNotFoundAndTheStartingClockStays) {
    OperationRig rig(kAtmega16);
    Prepare(rig, Case{"", 0x0, 0, 0, kClk1M, true, 0, 0, std::nullopt, {}}, 1);
    const IspSearchResult result = Search(rig, {"", 0x0, 0, 0, kClk1M, true, 0, 0, std::nullopt, {}});
    EXPECT_EQ(result.outcome, IspSearchOutcome::NoAnswer);
    EXPECT_EQ(result.ispIndex, k125kHz);
    EXPECT_EQ(rig.adapter.ispClockCode(), link::IspClockCode(k125kHz));
    EXPECT_FALSE(result.lowByte);
}

TEST(IspClockSearch, SendsNothingButReadsAndClocks) {
    OperationRig rig(kAtmega16);
    const Case c{"", 0x0, 0, std::nullopt, kClk1M, true, 0, 0, std::nullopt, {}};
    Prepare(rig, c, 7);
    (void)Search(rig, c);
    std::set<std::pair<std::uint8_t, std::uint8_t>> allowed;
    for (const link::CommandPacket& packet :
         {packets::ProgrammingEnable(), packets::LeaveProgramming(), packets::SetIspClock(0xA1),
          packets::SetTargetClock(0xB0), packets::ReadSignature(), packets::ReadLowConfigByte(),
          packets::ReadHighConfigByte()}) {
        allowed.emplace(packet[0], packet[1]);
    }
    const auto flashRead = [](const link::CommandPacket& packet) {
        return packet[0] == packets::kFlashLowBytes || packet[0] == packets::kFlashHighBytes;
    };
    const auto writes = rig.writes();
    ASSERT_FALSE(writes.empty());
    for (const link::CommandPacket& packet : writes) {
        EXPECT_TRUE(flashRead(packet) || allowed.contains({packet[0], packet[1]}))
            << std::hex << int(packet[0]) << " " << int(packet[1]);
    }
}

TEST(IspClockSearch, ShortCheckPassesTheSameSettingAndFailsASlowerOne) {
    OperationRig rig(kAtmega16);
    const Case first{"", 0x4, -0.02, std::nullopt, kClk1M, false, 0, 0, std::nullopt, {}};
    Prepare(rig, first, 3);
    const IspSearchResult found = Search(rig, first);
    ASSERT_EQ(found.ispIndex, k1MHz);

    struct Next {
        std::uint8_t clockSelect;
        double deviation;
        bool passes;
    };
    for (const Next next : {Next{0x4, +0.03, true}, Next{0x4, -0.03, true}, Next{0x3, +0.03, false},
                            Next{0x1, 0.0, false}, Next{0xF, 0.0, false}}) {
        rig.adapter.removeChip();
        sim::SimChip& chip = rig.adapter.insertChip(kAtmega16);
        chip.setConfigByte(sim::ConfigByte::Low, static_cast<std::uint8_t>(0xE0 | next.clockSelect));
        chip.setRcDeviation(next.deviation);
        EXPECT_EQ(CheckIspClock(rig.link, rig.chip, found), next.passes) << int(next.clockSelect);
        EXPECT_EQ(rig.adapter.ispClockCode(), link::IspClockCode(k1MHz));
    }
}

TEST(IspClockSearch, ClockSettingNamesTheConfigurationItem) {
    const chips::ChipModel& chip = chips::chipAt(kAtmega16);
    EXPECT_EQ(ClockSettingOf(chip, 0xE0).text, "Внешний тактовый сигнал");
    EXPECT_EQ(ClockSettingOf(chip, 0xE0).source, ClockSetting::Source::Xtal1);
    EXPECT_EQ(ClockSettingOf(chip, 0xE4).rcHz, 8'000'000U);
    EXPECT_EQ(ClockSettingOf(chip, 0xE9).source, ClockSetting::Source::LowFrequencyCrystal);
    EXPECT_EQ(ClockSettingOf(chips::chipAt(5), 0x00).source, ClockSetting::Source::Xtal1);
}

// AVR: below a quarter, strictly; a sixth from 12 MHz. 8051: below a sixteenth, strictly.
TEST(IspClockSearch, TheFastestIspClockFollowsTheChipFamily) {
    struct Rule {
        chips::ChipFamily family;
        double chipHz;
        int fastest;
    };
    const Rule rules[] = {
        {chips::ChipFamily::Avr, 4'000'000, k500kHz},    {chips::ChipFamily::Avr, 7'760'000, k1MHz},
        {chips::ChipFamily::Avr, 12'000'000, k1MHz},     {chips::ChipFamily::Avr, 16'000'000, k2MHz},
        {chips::ChipFamily::Avr, 32'768, k5kHz},         {chips::ChipFamily::Mcs51, 4'000'000, k125kHz},
        {chips::ChipFamily::Mcs51, 16'000'000, k500kHz}, {chips::ChipFamily::Mcs51, 33'000'000, k2MHz},
        {chips::ChipFamily::Mcs51, 1'000'000, k5kHz},    {chips::ChipFamily::Mcs51, 100'000, k5kHz},
        {chips::ChipFamily::Mcs51, 80'000, -1},
    };
    for (const Rule& rule : rules) {
        EXPECT_EQ(FastestIspIndexFor(rule.family, rule.chipHz), rule.fastest)
            << static_cast<int>(rule.family) << " " << rule.chipHz;
    }
}

} // namespace
} // namespace strizh::operations
