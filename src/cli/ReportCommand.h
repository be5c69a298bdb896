#pragma once

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "production/ProductionReport.h"
#include "shiftreport/ShiftFigures.h"

#include <string>

// strizh-cli --report --db TARGET [--since T] [--until T] [--station NAME] [--job-id HEX] [--json]
// [--html FILE]: what the production record says about a period.
namespace strizh::cli {

int RunReport(const CliOptions& options, Console& console, const CliEnvironment& environment);

// The report as the table a person reads, and as one JSON object with the shift's figures too.
[[nodiscard]] std::string ReportText(const shiftreport::ShiftFigures& figures, const std::string& target);
[[nodiscard]] JsonLine ReportEvent(const shiftreport::ShiftFigures& figures, const std::string& target);

} // namespace strizh::cli
