#pragma once

#include "operations/ClockKind.h"
#include "operations/ConfigOperations.h"

#include <functional>
#include <string>
#include <string_view>

// The window's question before a configuration write that moves an AVR-compatible chip to another
// kind of clock. The window cannot see the board's clock, so it counts as a board and asks exactly
// where the console refuses a change of kind (JudgeClockChange: KindChangeOnBoard).
namespace strizh::operations {

// The one line after the operator said "Нет": nothing was written.
inline constexpr std::string_view kClockChangeDeclined =
    "Конфигурация не записана: тактирование микросхемы не изменено";
// The chip's low byte never arrived: what it runs from now is not known, so nothing is written.
inline constexpr std::string_view kClockNotRead =
    "Конфигурация не записана: не удалось прочитать тактирование микросхемы";

// The question: the chip's clock now and the new one, and that the chip will then answer only with
// that clock on its XTAL1 pin.
[[nodiscard]] std::string ClockChangeQuestionText(ClockKind now, ClockKind next);

// Reads the chip's low byte inside the write's session (one ReadLowConfigByte) and, on a change of
// clock kind, asks; "Нет" writes nothing and reports kClockChangeDeclined. Chips whose clock the
// bytes do not choose (the 8051 chips) are written without a read or a question.
class ClockChangeQuestionGate final : public ConfigWriteGate {
  public:
    // True for "Да". Called on the operation's thread; it waits for the operator.
    using Ask = std::function<bool(const std::string& question)>;

    // `ispIndex` and `targetIndex`: the ISP and CLK list items in use.
    ClockChangeQuestionGate(int ispIndex, int targetIndex, Ask ask);

    [[nodiscard]] bool proceed(link::AdapterLink& link, const chips::ChipModel& chip,
                               const chips::ConfigBytes& bytes) override;

  private:
    int ispIndex_;
    int targetIndex_;
    Ask ask_;
};

} // namespace strizh::operations
