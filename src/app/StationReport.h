#pragma once

#include "app/ProductionStation.h"

#include <string>

// The production window's shift report: this station's chips of the run, written beside the job file.
namespace strizh::app {

struct StationReportOutcome {
    bool written = false;
    std::string path; // where it went, or would have gone
    std::string said; // the window's line: where it went, or why nothing was written
};

// "<folder of the job>/отчёт-<станция>-<date>.html"; `date` is the local date, "2026-12-18".
[[nodiscard]] std::string StationReportPath(const StationRunPlace& place, const std::string& date);

// Reads the station's chips since the run began from its database and writes the report whole, or
// nothing and says why (no database, a folder that cannot be written, a database that cannot be read).
[[nodiscard]] StationReportOutcome WriteStationReport(const StationRunPlace& place, const std::string& date);

} // namespace strizh::app
