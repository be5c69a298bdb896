#pragma once

#include "shiftreport/ShiftFigures.h"

#include <nlohmann/json.hpp>

// The shift's figures as JSON: the fields `--report --json` adds to its report, and the data the
// HTML report's charts draw, so that both say the same.
namespace strizh::shiftreport {

// {"until", "station", "jobId", "hours", "stations", "adapters", "failures", "serials", "duplicates",
//  "lots", "outages", "replays"}
[[nodiscard]] nlohmann::ordered_json FiguresJson(const ShiftFigures& figures);

// "1–3, 5, 7–9"
[[nodiscard]] std::string RangesText(const std::vector<std::int64_t>& numbers);

} // namespace strizh::shiftreport
