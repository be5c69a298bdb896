#include "operations/ClockSettingGuard.h"

#include "chips/ConfigTables.h"
#include "link/ClockCodes.h"

#include <array>

namespace strizh::operations {
namespace {

constexpr int kWatchCrystalClkIndex = 5; // 32кГц
constexpr std::uint8_t kLowFrequencyCrystal = 0x9;
// A calibrated internal RC oscillator is within ±3 % of nominal: plan for the slow end.
constexpr double kRcSlowest = 0.97;

bool RunsFromInternalRc(std::uint8_t low) {
    const int clockSelect = low & 0x0F;
    return clockSelect >= 1 && clockSelect <= 4;
}

double SlowestRcHz(std::uint8_t low) {
    return 1'000'000.0 * (1 << ((low & 0x0F) - 1)) * kRcSlowest;
}

bool IspWorksAt(double ispHz, double chipHz) {
    const double limit = chipHz / (chipHz >= 12'000'000 ? 6 : 4);
    return ispHz < limit;
}

} // namespace

double IspItemHz(int index) {
    return index >= 0 && index < static_cast<int>(link::kIspClockItems.size())
               ? link::kIspClockItems[static_cast<std::size_t>(index)].hz
               : 0;
}

double TargetItemHz(int index) {
    return index >= 0 && index < static_cast<int>(link::kTargetClockItems.size())
               ? link::kTargetClockItems[static_cast<std::size_t>(index)].hz
               : 0;
}

int FastestIspIndexFor(double chipHz) {
    for (int index = 0; index < static_cast<int>(link::kIspClockItems.size()); ++index) {
        if (IspWorksAt(IspItemHz(index), chipHz)) {
            return index;
        }
    }
    return -1;
}

ClockChangeJudgement JudgeClockChange(const ClockChangeQuestion& question) {
    ClockChangeJudgement judgement;
    // An 8051 chip runs from XTAL1 whatever its byte says: no setting takes its clock away.
    if (question.chip == nullptr || question.chip->isMcs51()) {
        return judgement;
    }
    const std::uint8_t low = question.next.low;
    const auto source = chips::ClockSources()[static_cast<std::size_t>(chips::ClockSourceItemForSelect(low))];
    judgement.setting = source.text;
    // A clock setting that stays as it is changes nothing the chip answers to now.
    if (question.current && ((question.current->low ^ low) & 0x0F) == 0) {
        return judgement;
    }
    const bool fromRc = RunsFromInternalRc(low);
    if (!fromRc && question.target == ProgrammingTarget::Board) {
        // The clock that runs the chip now is the board's: another setting of its kind still takes it.
        if (!question.current) {
            judgement.verdict = ClockChangeVerdict::XtalOnBoard;
        } else if (ClockKindOf(*question.chip, *question.current) !=
                   ClockKindOf(*question.chip, question.next)) {
            judgement.verdict = ClockChangeVerdict::KindChangeOnBoard;
        }
        return judgement;
    }
    if (fromRc) {
        judgement.slowestChipHz = SlowestRcHz(low);
    } else {
        // The socket's CLK drives XTAL1; a low-frequency crystal setting wants the watch crystal's.
        judgement.neededClkIndex =
            (low & 0x0F) == kLowFrequencyCrystal ? kWatchCrystalClkIndex : question.targetIndex;
        judgement.slowestChipHz = TargetItemHz(judgement.neededClkIndex);
    }
    judgement.fastestIspIndex = FastestIspIndexFor(judgement.slowestChipHz);

    const bool leavesRc = !fromRc && (!question.current || RunsFromInternalRc(question.current->low));
    if (question.chip->hasRevisionRules && question.olderRevision.value_or(true) && leavesRc) {
        judgement.verdict = ClockChangeVerdict::OlderRevisionLeavesRc;
    } else if (!IspWorksAt(IspItemHz(question.ispIndex), judgement.slowestChipHz)) {
        judgement.verdict = ClockChangeVerdict::IspTooFast;
    } else {
        judgement.verdict = fromRc ? ClockChangeVerdict::Allowed : ClockChangeVerdict::AllowedInSocket;
    }
    return judgement;
}

} // namespace strizh::operations
