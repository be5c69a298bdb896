#include "operations/ClockSettingGuard.h"

#include "chips/ConfigTables.h"
#include "link/ClockCodes.h"

#include <array>

namespace strizh::operations {
namespace {

constexpr int kWatchCrystalClkIndex = 5; // 32кГц
// The crystal oscillator's lowest range starts at 0.4 MHz.
constexpr double kCrystalLowestHz = 400'000;
// A calibrated internal RC oscillator is within ±3 % of nominal: plan for the slow end.
constexpr double kRcSlowest = 0.97;

bool RunsFromInternalRc(std::uint8_t low) {
    const int clockSelect = low & 0x0F;
    return clockSelect >= 1 && clockSelect <= 4;
}

double SlowestRcHz(std::uint8_t low) {
    return 1'000'000.0 * (1 << ((low & 0x0F) - 1)) * kRcSlowest;
}

// The guard judges AVR chips only: an 8051 chip's byte never takes its clock away.
bool IspWorksAt(double ispHz, double chipHz) {
    return ispHz < IspLimitHz(chips::ChipFamily::Avr, chipHz);
}

} // namespace

double IspLimitHz(chips::ChipFamily family, double chipHz) {
    if (family == chips::ChipFamily::Mcs51) {
        return chipHz / 16;
    }
    return chipHz / (chipHz >= 12'000'000 ? 6 : 4);
}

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

int FastestIspIndexFor(chips::ChipFamily family, double chipHz) {
    for (int index = 0; index < static_cast<int>(link::kIspClockItems.size()); ++index) {
        if (IspItemHz(index) < IspLimitHz(family, chipHz)) {
            return index;
        }
    }
    return -1;
}

double ExternalRcSlowestHz(std::uint8_t low) {
    static constexpr std::array<double, 4> kLowEnds = {0, 900'000, 3'000'000, 8'000'000};
    const int select = low & 0x0F;
    return select >= 5 && select <= 8 ? kLowEnds[static_cast<std::size_t>(select - 5)] : 0;
}

bool BoardClockDrives(ClockKind kind, double hz) {
    switch (kind) {
    case ClockKind::InternalRc:
        return true;
    case ClockKind::ExternalClock:
    case ClockKind::ExternalRc:
        return hz > 0;
    case ClockKind::Crystal:
        return hz >= kCrystalLowestHz;
    case ClockKind::LowFrequencyCrystal:
        return hz >= kWatchCrystalHz * 0.99 && hz <= kWatchCrystalHz * 1.01;
    }
    return false;
}

ClockChangeJudgement JudgeClockChange(const ClockChangeQuestion& question) {
    ClockChangeJudgement judgement;
    // An 8051 chip runs from XTAL1 whatever its byte says: no setting takes its clock away.
    if (question.chip == nullptr || question.chip->isMcs51()) {
        return judgement;
    }
    const chips::ChipModel& chip = *question.chip;
    const std::uint8_t low = question.next.low;
    const auto source = chips::ClockSources()[static_cast<std::size_t>(chips::ClockSourceItemForSelect(low))];
    judgement.setting = source.text;
    // A clock setting that stays as it is changes nothing the chip answers to now.
    if (question.current && ((question.current->low ^ low) & 0x0F) == 0) {
        return judgement;
    }
    const ClockKind kind = *ClockKindOf(chip, question.next);
    const bool fromRc = kind == ClockKind::InternalRc;
    if (fromRc) {
        judgement.slowestChipHz = SlowestRcHz(low);
    } else if (question.target == ProgrammingTarget::Socket) {
        // The socket's CLK drives XTAL1; a low-frequency crystal setting wants the watch crystal's.
        judgement.neededClkIndex =
            kind == ClockKind::LowFrequencyCrystal ? kWatchCrystalClkIndex : question.targetIndex;
        judgement.slowestChipHz = TargetItemHz(judgement.neededClkIndex);
    } else {
        // On a board: the clock that runs the chip now is the board's, and another setting of its
        // kind still takes it; a stated board clock drives the kinds it can.
        const bool keepsKind = question.current && ClockKindOf(chip, *question.current) == kind;
        if (question.boardClockHz && BoardClockDrives(kind, *question.boardClockHz)) {
            judgement.slowestChipHz = *question.boardClockHz;
        } else if (!keepsKind) {
            judgement.verdict = question.current || question.boardClockHz ? ClockChangeVerdict::KindChangeOnBoard
                                                                          : ClockChangeVerdict::XtalOnBoard;
            return judgement;
        } else if (kind == ClockKind::ExternalRc) {
            judgement.slowestChipHz = ExternalRcSlowestHz(low);
        } else if (kind == ClockKind::LowFrequencyCrystal) {
            judgement.slowestChipHz = kWatchCrystalHz;
        } else {
            return judgement; // a crystal or a clock of the board's runs it now and will: nothing to plan
        }
    }
    judgement.fastestIspIndex = FastestIspIndexFor(question.chip->family, judgement.slowestChipHz);

    const bool leavesRc = !fromRc && (!question.current || RunsFromInternalRc(question.current->low));
    if (chip.hasRevisionRules && question.olderRevision.value_or(true) && leavesRc) {
        judgement.verdict = ClockChangeVerdict::OlderRevisionLeavesRc;
    } else if (!IspWorksAt(IspItemHz(question.ispIndex), judgement.slowestChipHz)) {
        judgement.verdict = ClockChangeVerdict::IspTooFast;
    } else {
        judgement.verdict = judgement.neededClkIndex >= 0 ? ClockChangeVerdict::AllowedInSocket
                                                          : ClockChangeVerdict::Allowed;
    }
    return judgement;
}

} // namespace strizh::operations
