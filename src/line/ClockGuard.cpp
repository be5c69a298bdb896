/*
 * Reads the chip's clock setting once, then puts each configuration write of the plan, in plan
 * order, to JudgeClockChange, turning its verdicts into notices or an error. One question object
 * is shared by the whole loop: the chip, target and clocks are filled in once, while the current
 * and next settings move on with each write. The text helpers work from that question and the
 * judgement, and an empty reason means there is nothing to print. GuardsClock has to be true
 * first, because the chip pointer is dereferenced here without a test.
 */
#include "line/ClockGuard.h"

#include "chips/ConfigTables.h"
#include "link/ClockCodes.h"
#include "link/Transactions.h"
#include "operations/ClockKind.h"
#include "operations/ClockSettingGuard.h"
#include "operations/SignatureChecks.h"

#include <cstdio>
#include <optional>

namespace strizh::line {
namespace {

using operations::ClockChangeJudgement;
using operations::ClockChangeVerdict;
using operations::ClockKind;

// Taken as the slowest ISP clock purely by its position, so the list has to stay ordered with the
// slowest entry last.
constexpr int kSlowestIsp = static_cast<int>(link::kIspClockItems.size()) - 1;

// The index must lie within the list: a negative one would become a huge size_t, which is why
// FastestIspText tests the sign before calling this.
std::string IspText(int index) {
    return std::string(link::kIspClockItems[static_cast<std::size_t>(index)].text);
}

std::string ClkText(int index) {
    return std::string(link::kTargetClockItems[static_cast<std::size_t>(index)].text);
}

// "970кГц", "7,76МГц", "32,77кГц": as the clock lists write frequencies, to two decimals.
std::string FrequencyText(double hz) {
    // The unit is chosen from the unrounded value: 970000 is divided by 1000 and 7760000 by
    // 1000000, giving "970.00" and "7.76".
    const bool mega = hz >= 1'000'000;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.2f", hz / (mega ? 1'000'000 : 1'000));
    std::string text = digits;
    // "970.00" loses its two zeros and stops at the point, so the zero belonging to 970 survives;
    // the point itself goes next.
    while (text.back() == '0') {
        text.pop_back();
    }
    if (text.back() == '.') {
        text.pop_back();
    }
    if (const std::size_t point = text.find('.'); point != std::string::npos) {
        text[point] = ',';
    }
    return text + (mega ? "МГц" : "кГц");
}

// "внешний кварцевый резонатор («Внешний кварцевый резонатор: 3.0 - 8.0 МГц»)".
std::string KindAndSetting(const chips::ChipModel& chip, const chips::ConfigBytes& bytes) {
    // The quoted setting depends on the low byte alone. The kind is dereferenced untested, so
    // ClockKindOf must have an answer for this chip.
    const std::string_view setting =
        chips::ClockSources()[static_cast<std::size_t>(chips::ClockSourceItemForSelect(bytes.low))].text;
    return std::string(operations::ClockKindText(*operations::ClockKindOf(chip, bytes))) + " («" +
           std::string(setting) + "»)";
}

// What the judge was asked, with what the line knows of the chip and the board.
struct Asked {
    operations::ClockChangeQuestion question;
    // Only affects wording: when false, the older-revision refusal also suggests giving
    // --expect-signature.
    bool revisionKnown = false;
};

// The frequency is tested before it is dereferenced, and a board clock given for a chip in the
// socket does not count.
bool FromBoardClock(const Asked& asked) {
    const operations::ClockChangeQuestion& q = asked.question;
    return q.target == operations::ProgrammingTarget::Board && q.boardClockHz &&
           operations::BoardClockDrives(*operations::ClockKindOf(*q.chip, q.next), *q.boardClockHz);
}

// What the chip will run from under the new setting, and how fast at the least.
std::string NewClockText(const ClockChangeJudgement& judgement, const Asked& asked) {
    // Zero is a valid CLK index, so only a negative one means that no adapter clock is needed.
    // This test and the board clock come before the switch because either one names the source
    // more exactly than the clock kind does.
    if (judgement.neededClkIndex >= 0) {
        return "от CLK " + ClkText(judgement.neededClkIndex) + " на XTAL1";
    }
    if (FromBoardClock(asked)) {
        return "от тактового сигнала платы " + FrequencyText(judgement.slowestChipHz) +
               " на XTAL1 (--board-clock)";
    }
    switch (*operations::ClockKindOf(*asked.question.chip, asked.question.next)) {
    case ClockKind::ExternalRc:
        // A slowest frequency of zero means no lower bound is known, so the text gives no figure.
        return judgement.slowestChipHz > 0
                   ? "от внешнего RC-генератора платы, не быстрее чем на " +
                         FrequencyText(judgement.slowestChipHz) +
                         " (нижняя граница диапазона: частота RC-цепочки не калибрована; точную частоту "
                         "задаёт --board-clock)"
                   : "от внешнего RC-генератора платы, частота которого может быть сколь угодно низкой "
                     "(точную частоту задаёт --board-clock)";
    case ClockKind::LowFrequencyCrystal:
        return "от часового кварца 32кГц";
    default:
        break;
    }
    // Any kind without a case above is described as the internal RC generator, so a new kind needs
    // its own case. The 3 % is not subtracted here; slowestChipHz must already include it, as
    // 970000 for a nominal 1 MHz.
    return "от внутреннего RC-генератора, не быстрее чем на " + FrequencyText(judgement.slowestChipHz) +
           " (на 3 % ниже номинала)";
}

std::string FastestIspText(const ClockChangeJudgement& judgement) {
    if (judgement.fastestIspIndex < 0) {
        return "ни одна частота ISP из списка не подойдёт";
    }
    return "подойдёт " + IspText(judgement.fastestIspIndex) + " или ниже (--isp " +
           IspText(judgement.fastestIspIndex) + ")";
}

// Picks the verdicts whose refusal also gets the --board-clock and --target socket advice.
bool AboutTheBoard(ClockChangeVerdict verdict) {
    return verdict == ClockChangeVerdict::XtalOnBoard || verdict == ClockChangeVerdict::KindChangeOnBoard;
}

// Why the judgement is what it is, without what follows from it (refused or written anyway); empty
// when there is nothing to say.
std::string Reason(const ClockChangeJudgement& judgement, const Asked& asked) {
    const operations::ClockChangeQuestion& q = asked.question;
    const std::string setting = "«" + std::string(judgement.setting) + "»";
    switch (judgement.verdict) {
    case ClockChangeVerdict::XtalOnBoard:
    case ClockChangeVerdict::KindChangeOnBoard:
        // A stated board frequency turns the complaint from "no signal can be seen" into "this
        // signal does not fit", with the requirement chosen by the kind of the new setting.
        if (q.boardClockHz) {
            return "тактовый сигнал платы " + FrequencyText(*q.boardClockHz) +
                   " на XTAL1 (--board-clock) для этой настройки не подходит: " +
                   (*operations::ClockKindOf(*q.chip, q.next) == ClockKind::LowFrequencyCrystal
                        ? "низкочастотному кварцевому генератору нужен часовой кварц 32кГц"
                        : "кварцевому генератору нужно не меньше 400кГц");
        }
        return "настройка тактирования " + setting +
               " берёт тактовый сигнал с вывода XTAL1; на плате (--target board) программа не видит, есть ли "
               "там такой сигнал, а без него микросхема перестанет отвечать";
    case ClockChangeVerdict::OlderRevisionLeavesRc:
        return "с настройкой тактирования " + setting + " " + std::string(q.chip->listText) +
               " старой ревизии уходит с внутреннего RC-генератора и больше не стирается и не принимает биты "
               "защиты" +
               (asked.revisionKnown ? ""
                                    : " (ревизия не известна: если сигнатура микросхемы 1E 93 08, укажите "
                                      "--expect-signature 1E9308)");
    case ClockChangeVerdict::IspTooFast:
        return "с настройкой тактирования " + setting + " микросхема пойдёт " +
               NewClockText(judgement, asked) + ", и частота ISP " + IspText(q.ispIndex) +
               " для неё слишком высока: " + FastestIspText(judgement);
    // Both indexes are used unchecked, so this verdict must come with a valid CLK and a valid ISP
    // entry.
    case ClockChangeVerdict::AllowedInSocket:
        return "с настройкой тактирования " + setting +
               " микросхема берёт тактовый сигнал с вывода XTAL1, то есть с CLK адаптера: дальше ей нужны "
               "CLK " +
               ClkText(judgement.neededClkIndex) + " и ISP не выше " + IspText(judgement.fastestIspIndex) +
               " (--clk " + ClkText(judgement.neededClkIndex) + " --isp " +
               IspText(judgement.fastestIspIndex) + ")";
    case ClockChangeVerdict::Allowed:
        break;
    }
    // The caller skips a write with an empty reason before it asks whether the write was refused,
    // so every refusing verdict must produce text above.
    return {};
}

// The chip's low configuration byte and, for a chip with revision rules, its signature, in a
// programming session of their own.
struct ChipSetting {
    std::optional<std::uint8_t> low;
    std::optional<operations::Signature> signature;
};

// Fields stay empty for whatever did not answer, and one may be filled without the other.
// Programming mode is left on every path, including after a failed enable.
ChipSetting ReadChipSetting(link::AdapterLink& link, const chips::ChipModel& chip, bool wantSignature) {
    ChipSetting read;
    if (!link::ProgrammingEnable(link)) {
        link::LeaveProgramming(link);
        return read;
    }
    if (const link::ByteReply low = link::ReadLowConfigByte(link); low.received) {
        read.low = low.value;
    }
    if (wantSignature && chip.hasRevisionRules) {
        if (const link::SignatureReply signature = link::ReadSignature(link); signature.received) {
            read.signature = signature.bytes;
        }
    }
    link::LeaveProgramming(link);
    return read;
}

} // namespace

// A WriteConfig action without configuration bytes does not count; the loop in GuardClockChanges
// skips it by the same test.
bool GuardsClock(const LinePlan& plan) {
    if (plan.chip == nullptr || plan.chip->isMcs51()) {
        return false;
    }
    for (const PlannedAction& action : plan.actions) {
        if (action.kind == ActionKind::WriteConfig && action.config) {
            return true;
        }
    }
    return false;
}

ClockGuardOutcome GuardClockChanges(const LinePlan& plan, link::AdapterLink& link, LineOutput& output) {
    const chips::ChipModel& chip = *plan.chip;
    // The signature is requested only if the plan expects none, since an expected one settles the
    // revision below.
    const ChipSetting read = ReadChipSetting(link, chip, !plan.expectedSignature);

    Asked asked;
    operations::ClockChangeQuestion& question = asked.question;
    question.chip = &chip;
    question.target = plan.target;
    // Under --isp auto the search runs again after the write and slows down as far as the new
    // clock needs: judge the ISP clock as the slowest one the search may end at.
    question.ispIndex = plan.ispAuto ? kSlowestIsp : plan.clocks.ispIndex;
    question.targetIndex = plan.clocks.targetIndex;
    if (plan.boardClockHz) {
        question.boardClockHz = static_cast<double>(*plan.boardClockHz);
    }
    if (read.low) {
        // Only the low byte was read, so the other two are filled with 0xFF and tell nothing about
        // the chip. With no reply, the current setting stays unset.
        question.current = chips::ConfigBytes{*read.low, 0xFF, 0xFF};
    }
    // The signature the chip must show before anything is written tells its revision; else the one read.
    if (plan.expectedSignature) {
        question.olderRevision = !operations::IsRevisedSignature(*plan.expectedSignature);
    } else if (read.signature) {
        question.olderRevision = !operations::IsRevisedSignature(*read.signature);
    }
    // olderRevision has three states: older, revised, and unset when neither signature is
    // available.
    asked.revisionKnown = question.olderRevision.has_value();

    ClockGuardOutcome outcome;
    outcome.code = "ok";
    for (const PlannedAction& action : plan.actions) {
        if (action.kind != ActionKind::WriteConfig || !action.config) {
            continue;
        }
        question.next = *action.config;
        const ClockChangeJudgement judgement = operations::JudgeClockChange(question);
        // Copied because the next assignment overwrites it, while the messages still need the
        // setting before this write. With writes A then B, B is judged from A and reported as a
        // change from A, not from the byte read off the chip. The update precedes every continue,
        // so skipped and merely noted writes count too.
        const std::optional<chips::ConfigBytes> before = question.current;
        // A later write in the same pass finds the chip as this one left it.
        question.current = *action.config;
        const std::string reason = Reason(judgement, asked);
        if (reason.empty()) {
            continue;
        }
        const std::string head = action.configFromFile ? "--program: " : "--write-config: ";
        if (!judgement.refused()) {
            output.notice(head + reason);
            continue;
        }
        const std::string nowAndNext =
            "тактирование сейчас — " +
            (before ? KindAndSetting(chip, *before) : std::string("не прочитано")) + ", после записи — " +
            KindAndSetting(chip, *action.config) + ": ";
        std::string line = head + nowAndNext + reason;
        // The permission covers the whole plan, so the loop goes on judging later writes, and
        // "allowed" can never be followed by a refusal.
        if (plan.allowClockChange) {
            output.notice(line + "; записывается по --allow-clock-change");
            outcome.code = "allowed";
            continue;
        }
        line += ". Ничего не записано; записать всё равно: --allow-clock-change";
        // The --board-clock hint is dropped when the plan already gives that frequency.
        if (AboutTheBoard(judgement.verdict)) {
            line +=
                std::string(plan.boardClockHz ? "" : "; тактовый сигнал платы на XTAL1: --board-clock ГЦ") +
                "; микросхема в панельке адаптера: --target socket";
        }
        output.error(line);
        outcome.refused = true;
        outcome.code = "refused";
        // Carries only the change itself; the reason and the advice have already gone out in the
        // error line.
        outcome.failure = "настройка тактирования отклонена: тактирование сейчас — " +
                          (before ? KindAndSetting(chip, *before) : std::string("не прочитано")) +
                          ", после записи — " + KindAndSetting(chip, *action.config);
        // The first refusal ends the judging, so later writes get no message.
        return outcome;
    }
    return outcome;
}

} // namespace strizh::line
