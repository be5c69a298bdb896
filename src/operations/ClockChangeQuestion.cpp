/*
 * Decides, just before a configuration write, whether the operator must agree to a change of clock
 * kind. The gate reads the low byte the chip has now, lets JudgeClockChange compare it with the
 * new one, and calls the question callback only for a change of kind on a board. A false result
 * means the write must not go ahead, and the reason is already in the log.
 */
#include "operations/ClockChangeQuestion.h"

#include "link/Transactions.h"
#include "operations/ClockSettingGuard.h"
#include "report/ReportBlocks.h"

namespace strizh::operations {

std::string ClockChangeQuestionText(ClockKind now, ClockKind next) {
    const std::string text = "Запись изменит тактирование микросхемы.\nСейчас: " + std::string(ClockKindText(now)) +
                       ".\nПосле записи: " + std::string(ClockKindText(next)) + ".\n\n";
    // Only a move away from the internal RC oscillator's kind is asked about: the new clock comes in on XTAL1.
    return text + "После этого микросхема будет отвечать только тогда, когда этот тактовый сигнал есть на её "
                  "выводе XTAL1.\n\nЗаписать конфигурацию?";
}

ClockChangeQuestionGate::ClockChangeQuestionGate(int ispIndex, int targetIndex, Ask ask)
    : ispIndex_(ispIndex), targetIndex_(targetIndex), ask_(std::move(ask)) {}

bool ClockChangeQuestionGate::proceed(link::AdapterLink& link, const chips::ChipModel& chip,
                                      const chips::ConfigBytes& bytes) {
    const std::optional<ClockKind> next = ClockKindOf(chip, bytes);
    if (!next) {
        return true;
    }
    const link::ByteReply low = link::ReadLowConfigByte(link);
    if (!low.received) {
        // Its transfer error line stays above.
        link.log.append(kClockNotRead);
        return false;
    }
    // Only the low byte comes from the chip; the others are copied from the new bytes, which is
    // enough because the clock kind depends on the low byte alone.
    chips::ConfigBytes current = bytes;
    current.low = low.value;
    ClockChangeQuestion question;
    question.chip = &chip;
    question.current = current;
    question.next = bytes;
    question.target = ProgrammingTarget::Board;
    question.ispIndex = ispIndex_;
    question.targetIndex = targetIndex_;
    // Other verdicts pass, IspTooFast included. Clock select 2 to 15 (internal RC to crystal)
    // asks; 15 to 14 stays a crystal and does not.
    if (JudgeClockChange(question).verdict != ClockChangeVerdict::KindChangeOnBoard) {
        return true;
    }
    const std::optional<ClockKind> now = ClockKindOf(chip, current);
    if (now && ask_(ClockChangeQuestionText(*now, *next))) {
        return true;
    }
    report::ReportLine(link.log, kClockChangeDeclined);
    return false;
}

} // namespace strizh::operations
