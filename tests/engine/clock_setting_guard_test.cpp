// The judgement of a new clock setting before it is written: which settings lock a chip out on a
// board or in the socket, which ISP clock the new clock still takes, and the older ЛМ101.
#include "chips/ChipModel.h"
#include "operations/ClockSettingGuard.h"
#include "sim/IspRule.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace strizh::operations {
namespace {

constexpr int kLm101 = 0;
constexpr int kAtmega16 = 1;
constexpr int kLm201 = 5;
constexpr int kIsp2M = 0, kIsp1M = 1, kIsp500k = 2, kIsp250k = 3, kIsp125k = 4, kIsp62k = 5, kIsp5k = 6;
constexpr int kClk4M = 0, kClk1M = 2, kClk32k = 5;

using Verdict = ClockChangeVerdict;
using Target = ProgrammingTarget;

struct GuardCase {
    std::string name;
    int chip;
    std::optional<std::uint8_t> currentLow;
    std::uint8_t nextLow;
    Target target;
    int isp;
    int clk;
    std::optional<bool> olderRevision;
    Verdict verdict;
    int fastestIsp; // -1: not stated
    int neededClk;  // -1: none
};

TEST(ClockSettingGuard, JudgesEachNewSettingForTheNextSession) {
    const GuardCase cases[] = {
        {"factory RC 1 MHz at the default ISP", kAtmega16, std::nullopt, 0xE1, Target::Board, kIsp125k,
         kClk1M, std::nullopt, Verdict::Allowed, kIsp125k, -1},
        // 1 MHz − 3 % ÷ 4 = 242.5 kHz: 250 kHz is already too fast.
        {"RC 1 MHz at 250 kHz", kAtmega16, std::nullopt, 0xE1, Target::Board, kIsp250k, kClk1M, std::nullopt,
         Verdict::IspTooFast, kIsp125k, -1},
        // 8 MHz − 3 % ÷ 4 = 1.94 MHz: 1 MHz works, 2 MHz does not.
        {"RC 8 MHz at 1 MHz", kAtmega16, 0xE1, 0xE4, Target::Board, kIsp1M, kClk1M, std::nullopt,
         Verdict::Allowed, kIsp1M, -1},
        {"RC 8 MHz at 2 MHz", kAtmega16, 0xE1, 0xE4, Target::Board, kIsp2M, kClk1M, std::nullopt,
         Verdict::IspTooFast, kIsp1M, -1},
        {"crystal on a board", kAtmega16, std::nullopt, 0xFF, Target::Board, kIsp125k, kClk1M, std::nullopt,
         Verdict::XtalOnBoard, -1, -1},
        // Read from the chip: the board gives XTAL1 nothing that RC chip needed so far.
        {"RC to external clock on a board", kAtmega16, 0xE1, 0xE0, Target::Board, kIsp5k, kClk1M,
         std::nullopt, Verdict::KindChangeOnBoard, -1, -1},
        {"RC to external RC on a board", kAtmega16, 0xE1, 0xE5, Target::Board, kIsp125k, kClk1M, std::nullopt,
         Verdict::KindChangeOnBoard, -1, -1},
        {"crystal to external clock on a board", kAtmega16, 0xFF, 0xE0, Target::Board, kIsp125k, kClk1M,
         std::nullopt, Verdict::KindChangeOnBoard, -1, -1},
        {"crystal to low-frequency crystal on a board", kAtmega16, 0xFF, 0xE9, Target::Board, kIsp5k, kClk1M,
         std::nullopt, Verdict::KindChangeOnBoard, -1, -1},
        // The board that runs the chip now keeps running it under another setting of the same kind.
        {"crystal to another crystal range on a board", kAtmega16, 0xFF, 0xEC, Target::Board, kIsp2M, kClk1M,
         std::nullopt, Verdict::Allowed, -1, -1},
        {"external RC to another range on a board", kAtmega16, 0xE5, 0xE8, Target::Board, kIsp125k, kClk1M,
         std::nullopt, Verdict::Allowed, -1, -1},
        // Leaving the board's clock for the internal RC needs no board at all: the ISP rule alone.
        {"crystal back to RC 1 MHz on a board", kAtmega16, 0xFF, 0xE1, Target::Board, kIsp125k, kClk1M,
         std::nullopt, Verdict::Allowed, kIsp125k, -1},
        {"crystal back to RC 1 MHz on a board at 500 kHz", kAtmega16, 0xFF, 0xE1, Target::Board, kIsp500k,
         kClk1M, std::nullopt, Verdict::IspTooFast, kIsp125k, -1},
        {"crystal in the socket at CLK 1 MHz", kAtmega16, 0xE1, 0xFF, Target::Socket, kIsp125k, kClk1M,
         std::nullopt, Verdict::AllowedInSocket, kIsp125k, kClk1M},
        {"crystal in the socket at CLK 4 MHz", kAtmega16, 0xE1, 0xEE, Target::Socket, kIsp250k, kClk4M,
         std::nullopt, Verdict::AllowedInSocket, kIsp500k, kClk4M},
        {"external clock in the socket, ISP too fast for CLK 1 MHz", kAtmega16, 0xE1, 0xE0, Target::Socket,
         kIsp250k, kClk1M, std::nullopt, Verdict::IspTooFast, kIsp125k, kClk1M},
        {"low-frequency crystal needs the watch crystal's CLK", kAtmega16, 0xE1, 0xE9, Target::Socket, kIsp5k,
         kClk1M, std::nullopt, Verdict::AllowedInSocket, kIsp5k, kClk32k},
        {"low-frequency crystal at 125 kHz", kAtmega16, 0xE1, 0xE9, Target::Socket, kIsp125k, kClk1M,
         std::nullopt, Verdict::IspTooFast, kIsp5k, kClk32k},
        // The board's clock already runs the chip: the same setting written again locks nothing out.
        {"the same crystal setting again on a board", kAtmega16, 0xFF, 0xEF, Target::Board, kIsp2M, kClk1M,
         std::nullopt, Verdict::Allowed, -1, -1},
        {"older ЛМ101 leaving RC in the socket", kLm101, 0xE1, 0xE0, Target::Socket, kIsp125k, kClk1M, true,
         Verdict::OlderRevisionLeavesRc, kIsp125k, kClk1M},
        {"ЛМ101 of unknown revision counts as older", kLm101, std::nullopt, 0xE0, Target::Socket, kIsp125k,
         kClk1M, std::nullopt, Verdict::OlderRevisionLeavesRc, kIsp125k, kClk1M},
        {"revised ЛМ101 leaving RC in the socket", kLm101, 0xE1, 0xE0, Target::Socket, kIsp125k, kClk1M,
         false, Verdict::AllowedInSocket, kIsp125k, kClk1M},
        {"older ЛМ101 from RC to RC", kLm101, 0xE1, 0xE2, Target::Board, kIsp125k, kClk1M, true,
         Verdict::Allowed, kIsp250k, -1},
        {"older ЛМ101 already off RC", kLm101, 0xE0, 0xEE, Target::Socket, kIsp125k, kClk1M, true,
         Verdict::AllowedInSocket, kIsp125k, kClk1M},
        {"the board outweighs the revision", kLm101, 0xE1, 0xE0, Target::Board, kIsp125k, kClk1M, true,
         Verdict::KindChangeOnBoard, -1, -1},
        {"older ЛМ101 keeping its crystal on a board", kLm101, 0xFF, 0xEE, Target::Board, kIsp125k, kClk1M,
         true, Verdict::Allowed, -1, -1},
        // An 8051 chip runs from XTAL1 whatever its byte says.
        {"8051 byte", kLm201, std::nullopt, 0x1E, Target::Board, kIsp62k, kClk4M, std::nullopt,
         Verdict::Allowed, -1, -1},
    };
    for (const GuardCase& c : cases) {
        ClockChangeQuestion question;
        question.chip = &chips::chipAt(c.chip);
        if (c.currentLow) {
            question.current = chips::ConfigBytes{*c.currentLow, 0xD9, 0xFF};
        }
        question.next = chips::ConfigBytes{c.nextLow, 0xD9, 0xFF};
        question.target = c.target;
        question.ispIndex = c.isp;
        question.targetIndex = c.clk;
        question.olderRevision = c.olderRevision;
        const ClockChangeJudgement judgement = JudgeClockChange(question);
        EXPECT_EQ(judgement.verdict, c.verdict) << c.name;
        if (c.fastestIsp >= 0) {
            EXPECT_EQ(judgement.fastestIspIndex, c.fastestIsp) << c.name;
        }
        EXPECT_EQ(judgement.neededClkIndex, c.neededClk) << c.name;
    }
}

TEST(ClockSettingGuard, NamesTheSettingItJudged) {
    ClockChangeQuestion question;
    question.chip = &chips::chipAt(kAtmega16);
    question.next.low = 0xFF;
    EXPECT_EQ(JudgeClockChange(question).setting, "Внешний кварцевый резонатор: 3.0 - 8.0 МГц");
    question.next.low = 0xE9;
    EXPECT_EQ(JudgeClockChange(question).setting, "Внешний низкочастотный кварцевый резонатор");
}

// The ISP clock the guard names must be exact on the simulated chip at its slowest clock, and the
// next faster item must not be: the guard and the simulator read the data sheets alike.
TEST(ClockSettingGuard, FastestIspAgreesWithTheSimulatedChip) {
    const double slowest[] = {0.97e6, 1.94e6, 3.88e6, 7.76e6, 32'768, 250'000, 500'000, 1e6, 2e6, 4e6, 16e6};
    for (const double hz : slowest) {
        const int fastest = FastestIspIndexFor(hz);
        ASSERT_GE(fastest, 0) << hz;
        EXPECT_EQ(sim::JudgeIsp(IspItemHz(fastest), hz).link, sim::IspLink::Exact) << hz;
        if (fastest > 0) {
            EXPECT_NE(sim::JudgeIsp(IspItemHz(fastest - 1), hz).link, sim::IspLink::Exact) << hz;
        }
    }
}

} // namespace
} // namespace strizh::operations
