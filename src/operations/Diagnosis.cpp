#include "operations/Diagnosis.h"

#include "chips/ConfigTables.h"
#include "link/ClockCodes.h"
#include "link/Transactions.h"
#include "operations/ClockSettingGuard.h"
#include "operations/IspClockSearch.h"
#include "operations/OperationScope.h"
#include "operations/SignatureChecks.h"

#include <array>

namespace strizh::operations {
namespace {

using chips::ChipFamily;

constexpr int kIspCount = static_cast<int>(link::kIspClockItems.size());
constexpr int kClkCount = static_cast<int>(link::kTargetClockItems.size());
constexpr int kSlowestIsp = kIspCount - 1;               // 5кГц: exact for any chip clock from 20 kHz
constexpr int kFastestClk = 0;                           // 4МГц
constexpr int kWatchCrystalClk = kClkCount - 1;          // 32кГц
constexpr int kClkTestSlowIsp = 5;                       // 62,5кГц
constexpr std::uint8_t kLowFrequencyCrystalSelect = 0x9; // its oscillator is made for a watch crystal
// A clock at the edge makes a chip answer only now and then: one enable more tells an answer
// from a refusal without taking long.
constexpr int kEnableTries = 2;

bool Lost(const link::AdapterLink& link) {
    return link.deviceGone || link.silent;
}

ChipFamily Other(ChipFamily family) {
    return family == ChipFamily::Avr ? ChipFamily::Mcs51 : ChipFamily::Avr;
}

void SetClocks(link::AdapterLink& link, int isp, int clk) {
    link::SetIspClock(link, link::IspClockCode(isp));
    link::SetTargetClock(link, link::TargetClockCode(clk));
}

// Programming enable at these clocks, once more when refused; the chip is out of programming mode
// again afterwards.
bool AnswersAt(link::AdapterLink& link, int isp, int clk) {
    SetClocks(link, isp, clk);
    for (int attempt = 0; attempt < kEnableTries && !Lost(link); ++attempt) {
        const bool enabled = link::ProgrammingEnable(link);
        link::LeaveProgramming(link);
        if (enabled) {
            return true;
        }
    }
    return false;
}

// The first clocks at which the chip answers, in the order an engineer would try them: those
// asked for; another CLK at the ISP clock asked for (a clock setting that takes XTAL1); slower ISP
// clocks at the CLK asked for; then slower ISP clocks at every other CLK.
std::optional<ClockChoice> FirstAnswer(link::AdapterLink& link, const ClockChoice& start) {
    std::vector<ClockChoice> order{start};
    for (int clk = 0; clk < kClkCount; ++clk) {
        if (clk != start.targetIndex) {
            order.push_back({start.ispIndex, clk});
        }
    }
    for (int isp = start.ispIndex + 1; isp < kIspCount; ++isp) {
        order.push_back({isp, start.targetIndex});
    }
    for (int clk = 0; clk < kClkCount; ++clk) {
        for (int isp = start.ispIndex + 1; isp < kIspCount && clk != start.targetIndex; ++isp) {
            order.push_back({isp, clk});
        }
    }
    for (const ClockChoice& clocks : order) {
        if (Lost(link)) {
            return std::nullopt;
        }
        if (AnswersAt(link, clocks.ispIndex, clocks.targetIndex)) {
            return clocks;
        }
    }
    return std::nullopt;
}

struct Identity {
    chips::SignatureBytes signature{};
    std::uint8_t low = 0xFF;
    std::uint8_t lock = 0xFF;
};

// Signature, low configuration byte and lock byte at the slowest ISP clock, where every chip that
// answers at all reads exactly.
std::optional<Identity> ReadIdentity(link::AdapterLink& link, int clk) {
    SetClocks(link, kSlowestIsp, clk);
    if (!link::ProgrammingEnable(link)) {
        link::LeaveProgramming(link);
        return std::nullopt;
    }
    const link::SignatureReply signature = link::ReadSignature(link);
    const link::ByteReply low = link::ReadLowConfigByte(link);
    const link::ByteReply lock = link::ReadLockBits(link);
    link::LeaveProgramming(link);
    if (!signature.received || !low.received || !lock.received) {
        return std::nullopt;
    }
    return Identity{signature.bytes, low.value, lock.value};
}

bool ReadsDisabled(ChipFamily family, std::uint8_t lock) {
    // AVR: memory lock bits 1..0 both programmed; 8051: lock bit 2 (bit 1) programmed.
    return family == ChipFamily::Mcs51 ? (lock & 0x02) == 0 : (lock & 0x03) == 0;
}

// The ISP item at a quarter of the family's limit with CLK at 4 MHz, far from the edge: 250 kHz
// for an AVR chip (a sixteenth of its clock), 62,5 kHz for an 8051 chip (a sixty-fourth).
int FastClkTestIsp(ChipFamily family) {
    const double wanted = IspLimitHz(family, TargetItemHz(kFastestClk)) / 4;
    int index = 0;
    while (index < kSlowestIsp && IspItemHz(index) > wanted) {
        ++index;
    }
    return index;
}

// A chip that runs from XTAL1 follows CLK when it answers well below its ISP limit with CLK at
// 4 MHz and not at 62,5 kHz with CLK at 32 kHz (far past either family's limit). A chip on a
// board answers the same at both CLKs, whatever its board's clock.
ClockSource Xtal1Source(link::AdapterLink& link, ChipFamily family) {
    const bool followsFastClk = AnswersAt(link, FastClkTestIsp(family), kFastestClk);
    const bool followsSlowClk = !AnswersAt(link, kClkTestSlowIsp, kWatchCrystalClk);
    return followsFastClk && followsSlowClk ? ClockSource::Xtal1FromClk : ClockSource::Xtal1OnBoard;
}

// The CLK that a chip in the socket should get: the fastest, which lets ISP run fastest, except
// for the low-frequency crystal setting, whose oscillator is made for a 32 kHz watch crystal.
int NeededClk(const chips::ChipModel& chip, std::uint8_t low) {
    return !chip.isMcs51() && (low & 0x0F) == kLowFrequencyCrystalSelect ? kWatchCrystalClk : kFastestClk;
}

void Rank(Diagnosis& diagnosis, FindingCode code) {
    diagnosis.findings.push_back({code, static_cast<int>(diagnosis.findings.size()) + 1});
}

// Nothing answered in the chip's own core mode: does it answer in the other one?
void LookForOtherFamily(link::AdapterLink& link, const chips::ChipModel& chip, Diagnosis& diagnosis) {
    const ChipFamily other = Other(chip.family);
    link::SetCoreMode(link, other);
    for (const int clk : {diagnosis.start.targetIndex, kFastestClk}) {
        if (Lost(link) || !AnswersAt(link, kSlowestIsp, clk)) {
            continue;
        }
        diagnosis.otherFamily = other;
        if (const std::optional<Identity> identity = ReadIdentity(link, clk)) {
            diagnosis.signature = identity->signature;
            diagnosis.signatureMatches = chips::ChipsWithSignature(identity->signature);
        }
        break;
    }
    link::SetCoreMode(link, chip.family);
}

void NothingAnswers(Diagnosis& diagnosis) {
    for (const FindingCode code : {FindingCode::NoChip, FindingCode::NoPower, FindingCode::NoClock}) {
        diagnosis.findings.push_back({code, 1});
    }
    diagnosis.findings.push_back({FindingCode::Wiring, 2});
    diagnosis.findings.push_back({FindingCode::DeadChip, 3});
}

void JudgeSignature(const chips::ChipModel& chip, Diagnosis& diagnosis) {
    const chips::SignatureBytes& signature = *diagnosis.signature;
    if (signature == chips::SignatureBytes{0x00, 0x00, 0x00}) {
        Rank(diagnosis, FindingCode::SignatureZero);
        return;
    }
    if (signature == chips::SignatureBytes{0xFF, 0xFF, 0xFF}) {
        Rank(diagnosis, FindingCode::SignatureOnes);
        return;
    }
    if (diagnosis.signatureMatches.empty()) {
        Rank(diagnosis, FindingCode::SignatureUnknown);
        return;
    }
    bool ours = false;
    for (const chips::KnownSignature& match : diagnosis.signatureMatches) {
        ours = ours || match.chipIndex == chip.index;
    }
    if (!ours) {
        Rank(diagnosis, FindingCode::SignatureOtherChip);
    }
}

} // namespace

std::string_view FindingCodeName(FindingCode code) {
    switch (code) {
    case FindingCode::NoChip:
        return "no-chip";
    case FindingCode::NoPower:
        return "no-power";
    case FindingCode::NoClock:
        return "no-clock";
    case FindingCode::Wiring:
        return "wiring";
    case FindingCode::DeadChip:
        return "dead-chip";
    case FindingCode::OtherFamily:
        return "other-family";
    case FindingCode::SlowIspOnly:
        return "slow-isp-only";
    case FindingCode::ClockFromXtal1:
        return "clock-from-xtal1";
    case FindingCode::WatchCrystalClk:
        return "watch-crystal-clk";
    case FindingCode::SignatureZero:
        return "signature-zero";
    case FindingCode::SignatureOnes:
        return "signature-ones";
    case FindingCode::SignatureUnknown:
        return "signature-unknown";
    case FindingCode::SignatureOtherChip:
        return "signature-other-chip";
    case FindingCode::ReadLocked:
        return "read-locked";
    case FindingCode::ChipFine:
        return "chip-fine";
    }
    return "?";
}

std::string_view ClockSettingText(const chips::ChipModel& chip, std::uint8_t lowConfig) {
    if (chip.isMcs51()) {
        return chips::OscillatorTexts()[(lowConfig >> 3) & 1];
    }
    return chips::ClockSources()[static_cast<std::size_t>(chips::ClockSourceItemForSelect(lowConfig & 0x0F))]
        .text;
}

// The same search as --isp auto, at the CLK given and without changing it, so the diagnosis names
// the clock a production run would choose.
std::optional<int> FastestAnsweringIspClock(link::AdapterLink& link, const chips::ChipModel& chip,
                                            int clkIndex) {
    link::SetTargetClock(link, link::TargetClockCode(clkIndex));
    IspSearchOptions options;
    options.start = ClockChoice{link::kDefaultIspClockIndex, clkIndex};
    options.mayChangeClk = false;
    const IspSearchResult found = SearchIspClock(link, chip, options);
    if (!found.found()) {
        return std::nullopt;
    }
    return found.ispIndex;
}

Diagnosis DiagnoseChip(link::AdapterLink& link, const chips::ChipModel& chip, const ClockChoice& start) {
    Diagnosis diagnosis;
    diagnosis.start = start;
    if (!link.connected) {
        return diagnosis;
    }
    const TransferFailures failures(link);
    auto finish = [&]() {
        if (!Lost(link)) {
            SetClocks(link, start.ispIndex, start.targetIndex);
            link::SetCoreMode(link, chip.family);
        }
        diagnosis.adapterLost = Lost(link);
        return diagnosis;
    };

    link::SetCoreMode(link, chip.family);
    diagnosis.answeredAt = FirstAnswer(link, start);
    if (!diagnosis.answeredAt) {
        if (!Lost(link)) {
            LookForOtherFamily(link, chip, diagnosis);
        }
        if (diagnosis.otherFamily) {
            Rank(diagnosis, FindingCode::OtherFamily);
        } else {
            NothingAnswers(diagnosis);
        }
        return finish();
    }
    const ClockChoice answered = *diagnosis.answeredAt;
    diagnosis.answeredAtStart = answered == start;
    const std::optional<Identity> identity = ReadIdentity(link, answered.targetIndex);
    if (!identity) {
        // It answered, but not at the slowest clock, where every chip that answers at all reads
        // exactly: a contact that comes and goes.
        if (!Lost(link)) {
            Rank(diagnosis, FindingCode::Wiring);
        }
        return finish();
    }
    diagnosis.signature = identity->signature;
    diagnosis.signatureMatches = chips::ChipsWithSignature(identity->signature);
    diagnosis.lowConfig = identity->low;
    diagnosis.lockByte = identity->lock;
    diagnosis.clockSource = !chip.isMcs51() && IsInternalRcClock(identity->low)
                                ? ClockSource::InternalRc
                                : Xtal1Source(link, chip.family);

    // A chip in the socket whose setting takes XTAL1 and that answered only at another CLK needs
    // that CLK; the fastest reliable ISP clock is measured where the chip is to be worked on.
    FindingCode clockFinding = FindingCode::ChipFine;
    diagnosis.fastestIspClk = start.targetIndex;
    const bool watchCrystal = NeededClk(chip, identity->low) == kWatchCrystalClk;
    if (diagnosis.clockSource == ClockSource::Xtal1FromClk && answered.targetIndex != start.targetIndex) {
        diagnosis.neededClk = NeededClk(chip, identity->low);
        diagnosis.fastestIspClk = *diagnosis.neededClk;
        clockFinding = FindingCode::ClockFromXtal1;
    } else if (diagnosis.clockSource == ClockSource::Xtal1FromClk && watchCrystal &&
               start.targetIndex != kWatchCrystalClk) {
        // The low-frequency crystal oscillator is made for the watch crystal: a faster CLK may get an
        // answer now and then, but it is the cause, not a cure.
        diagnosis.neededClk = kWatchCrystalClk;
        diagnosis.fastestIspClk = kWatchCrystalClk;
        clockFinding = FindingCode::WatchCrystalClk;
    } else if (!diagnosis.answeredAtStart) {
        diagnosis.fastestIspClk = answered.targetIndex;
        clockFinding = FindingCode::SlowIspOnly;
    }
    diagnosis.fastestIsp = FastestAnsweringIspClock(link, chip, diagnosis.fastestIspClk);
    // An answer at the clock asked for may have been luck at the edge: the probe says whether it
    // holds.
    if (clockFinding == FindingCode::ChipFine && diagnosis.fastestIsp &&
        *diagnosis.fastestIsp > start.ispIndex) {
        clockFinding = FindingCode::SlowIspOnly;
    }
    if (clockFinding != FindingCode::ChipFine) {
        Rank(diagnosis, clockFinding);
    }
    JudgeSignature(chip, diagnosis);
    if (ReadsDisabled(chip.family, identity->lock)) {
        Rank(diagnosis, FindingCode::ReadLocked);
    }
    if (diagnosis.findings.empty()) {
        Rank(diagnosis, FindingCode::ChipFine);
    }
    return finish();
}

} // namespace strizh::operations
