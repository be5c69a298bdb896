#pragma once

#include <string_view>

namespace strizh::shiftreport {

// Chart.js as Debian packages it (libjs-chart.js), read into the program when it was built.
extern const std::string_view kChartJs;
// Chart.js's licence, shown at the end of every report.
extern const std::string_view kChartJsLicence;
// Draws the report's charts from its figures and notes in the page whether each one drew.
extern const std::string_view kDrawCharts;

} // namespace strizh::shiftreport
