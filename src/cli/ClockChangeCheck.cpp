/*
 * Judges each configuration write of a plan for the clock the chip will run from afterwards, and
 * words the result for the user. The writes are taken in plan order, and each is judged against
 * the setting the previous one leaves behind. A judgement becomes a line of text; an empty line
 * means there is nothing to say. Other lines become notices, or the refusal that ends the check
 * unless the plan allows clock changes. The text helpers turn list indexes and frequencies into
 * the words and options the user can type.
 */
#include "cli/ClockChangeCheck.h"

#include "cli/NamesAndValues.h"
#include "link/ClockCodes.h"
#include "operations/SignatureChecks.h"

#include <cstdio>

namespace strizh::cli {
namespace {

using operations::ClockChangeJudgement;
using operations::ClockChangeVerdict;

// The index is used as it is, so a negative "none" has to be handled before the call, as
// FastestIspText does.
std::string IspText(int index) {
    return std::string(link::kIspClockItems[static_cast<std::size_t>(index)].text);
}

std::string ClkText(int index) {
    return std::string(link::kTargetClockItems[static_cast<std::size_t>(index)].text);
}

// "970кГц", "7,76МГц": as the clock lists write frequencies, to two decimals.
std::string FrequencyText(double hz) {
    const bool mega = hz >= 1'000'000;
    char digits[32];
    std::snprintf(digits, sizeof digits, "%.2f", hz / (mega ? 1'000'000 : 1'000));
    std::string text = digits;
    // Trailing zeros go first, then a bare point: 970,000 Hz is printed as "970.00", cut to "970."
    // and ends as "970кГц". The point stops the loop, so 100.00 becomes 100 and not 1. 7,760,000
    // Hz gives "7.76" and, with the comma, "7,76МГц".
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

// What the chip will run from under the new setting.
std::string NewClockText(const ClockChangeJudgement& judgement) {
    // A negative index means that the new setting needs no CLK from the adapter, because the chip
    // runs from its internal RC oscillator.
    if (judgement.neededClkIndex >= 0) {
        return "от CLK " + ClkText(judgement.neededClkIndex) + " на XTAL1";
    }
    return "от внутреннего RC-генератора, не быстрее чем на " + FrequencyText(judgement.slowestChipHz) +
           " (на 3 % ниже номинала)";
}

std::string FastestIspText(const ClockChangeJudgement& judgement) {
    // A negative index says that no clock in the list is slow enough, so no --isp value can be
    // suggested.
    if (judgement.fastestIspIndex < 0) {
        return "ни одна частота ISP из списка не подойдёт";
    }
    return "подойдёт " + IspText(judgement.fastestIspIndex) + " или ниже (--isp " +
           IspText(judgement.fastestIspIndex) + ")";
}

// The line for a judgement, without what follows from it (refused or written anyway).
std::string JudgementLine(std::string_view option, const ClockChangeJudgement& judgement, const CliPlan& plan,
                          bool revisionKnown) {
    const std::string setting = "«" + std::string(judgement.setting) + "»";
    const std::string head = std::string(option) + ": ";
    switch (judgement.verdict) {
    case ClockChangeVerdict::XtalOnBoard:
    case ClockChangeVerdict::KindChangeOnBoard:
        return head + "настройка тактирования " + setting +
               " берёт тактовый сигнал с вывода XTAL1; на плате (--target board) программа не видит, "
               "есть ли там такой сигнал, а без него микросхема перестанет отвечать";
    // An unknown revision adds a hint on how to state it; the rest of the warning is the same
    // either way.
    case ClockChangeVerdict::OlderRevisionLeavesRc:
        return head + "с настройкой тактирования " + setting + " " + std::string(plan.chip->listText) +
               " старой ревизии уходит с внутреннего RC-генератора и больше не стирается и не принимает "
               "биты защиты" +
               (revisionKnown ? ""
                              : " (ревизия не известна: если сигнатура микросхемы 1E 93 08, укажите "
                                "--expect-signature 1E9308)");
    case ClockChangeVerdict::IspTooFast:
        return head + "с настройкой тактирования " + setting + " микросхема пойдёт " +
               NewClockText(judgement) + ", и частота ISP " + IspText(plan.clocks.ispIndex) +
               " для неё слишком высока: " + FastestIspText(judgement);
    // Not a refusal but advice for the next session: the chip will then depend on the adapter's
    // CLK, so the text spells out both options to use.
    case ClockChangeVerdict::AllowedInSocket:
        return head + "с настройкой тактирования " + setting +
               " микросхема берёт тактовый сигнал с вывода XTAL1, то есть с CLK адаптера: дальше ей нужны "
               "CLK " +
               ClkText(judgement.neededClkIndex) + " и ISP не выше " + IspText(judgement.fastestIspIndex) +
               " (--clk " + ClkText(judgement.neededClkIndex) + " --isp " +
               IspText(judgement.fastestIspIndex) + ")";
    // Falls through to the empty string, which CheckClockChanges takes as nothing to report.
    case ClockChangeVerdict::Allowed:
        break;
    }
    return {};
}

} // namespace

std::optional<operations::ProgrammingTarget> ParseProgrammingTarget(std::string_view text) {
    const std::string folded = FoldCase(text);
    if (folded == "board") {
        return operations::ProgrammingTarget::Board;
    }
    if (folded == "socket") {
        return operations::ProgrammingTarget::Socket;
    }
    // Any other word gives no value instead of a default, so the caller can tell a mistyped target
    // from a real one.
    return std::nullopt;
}

ClockChangeCheck CheckClockChanges(const CliPlan& plan) {
    ClockChangeCheck check;
    if (plan.chip == nullptr) {
        // With no chip there is nothing to judge, and the empty check reads as permission.
        return check;
    }
    operations::ClockChangeQuestion question;
    question.chip = plan.chip;
    question.target = plan.target;
    // Under --isp auto the search runs again after the write and slows down as far as the new
    // clock needs: judge the ISP clock as the slowest one the search may end at.
    question.ispIndex = plan.ispAuto ? static_cast<int>(link::kIspClockItems.size()) - 1 : plan.clocks.ispIndex;
    question.targetIndex = plan.clocks.targetIndex;
    // The signature the chip must show before anything is written tells its revision.
    if (plan.expectedSignature) {
        // Has three states: older, revised, or left unset when no signature is expected. The unset
        // state is what makes JudgementLine add its hint about the signature.
        question.olderRevision = !operations::IsRevisedSignature(*plan.expectedSignature);
    }
    for (const PlannedAction& action : plan.actions) {
        if (action.kind != ActionKind::WriteConfig || !action.config) {
            continue;
        }
        // With two writes A and B, the first pass asks about going to A, and the second about
        // going from A to B. The current setting must therefore move on only after the judgement,
        // and before any `continue` for an empty line.
        question.next = *action.config;
        const ClockChangeJudgement judgement = operations::JudgeClockChange(question);
        // A later write in the same pass finds the chip as this one left it.
        question.current = *action.config;
        // The message names the option the setting came from, so the user knows which one to
        // change.
        const std::string option = action.configFromFile ? "--program" : "--write-config";
        const std::string line = JudgementLine(option, judgement, plan, question.olderRevision.has_value());
        if (line.empty()) {
            continue;
        }
        // Three ways out: a permitted change is only announced, a refused one is announced as
        // written anyway under --allow-clock-change, and otherwise it stops the check.
        if (!judgement.refused()) {
            check.notices.push_back(line);
        } else if (plan.allowClockChange) {
            check.notices.push_back(line + "; записывается по --allow-clock-change");
        } else {
            // The first refusal ends the check and later writes are not judged. Notices already
            // collected stay in the result beside it, so a caller must test the refusal first.
            check.refusal = line + ". Ничего не записано; записать всё равно: --allow-clock-change" +
                            (judgement.verdict == ClockChangeVerdict::XtalOnBoard
                                 ? "; микросхема в панельке адаптера: --target socket"
                                 : "");
            return check;
        }
    }
    return check;
}

} // namespace strizh::cli
