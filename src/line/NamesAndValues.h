#pragma once

#include "line/NumberText.h"
#include "link/ClockCodes.h"
#include "operations/ClockSettingGuard.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// How a job and the command line name chips, clock frequencies and numbers.
namespace strizh::line {

// Lower case for ASCII and Cyrillic letters (UTF-8); other bytes pass unchanged.
[[nodiscard]] std::string FoldCase(std::string_view text);

// The chip list position of a name: a list text or chip label in any case ("atmega16", "лм101"),
// and the Latin spelling of the Cyrillic names ("LM101").
[[nodiscard]] std::optional<int> FindChip(std::string_view name);

// A frequency in hertz: a number (decimal point or comma) with an optional unit, in any case:
// Hz or Гц, k, kHz or кГц, M, MHz or МГц. "125k", "1M", "62,5кГц" and "500000" all read.
[[nodiscard]] std::optional<long> FrequencyHz(std::string_view text);

// The item of a frequency list with that frequency, given as its list text or as a value.
[[nodiscard]] std::optional<int> FindClockItem(std::span<const link::ClockItem> items, std::string_view text);

// "board" or "socket", in any case.
[[nodiscard]] std::optional<operations::ProgrammingTarget> ParseProgrammingTarget(std::string_view text);

} // namespace strizh::line
