#pragma once

#include "shiftreport/ShiftFigures.h"

#include <string>

// The shift report as one HTML file that opens in any browser without a network: styles, Chart.js,
// the figures and the drawing script are all inside. Below each chart the same figures as a table,
// so that the page prints.
namespace strizh::shiftreport {

// `target`: the database as the report names it (no password); `made`: when the report was made,
// ISO 8601.
[[nodiscard]] std::string ShiftReportHtml(const ShiftFigures& figures, const std::string& target,
                                          const std::string& made);

// Text for HTML: & < > " escaped.
[[nodiscard]] std::string HtmlText(const std::string& text);

} // namespace strizh::shiftreport
