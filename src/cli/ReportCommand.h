#pragma once

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "production/ProductionReport.h"

#include <string>

// strizh-cli --report --db TARGET [--since DATE] [--json]: what the production record says.
namespace strizh::cli {

int RunReport(const CliOptions& options, Console& console, const CliEnvironment& environment);

// The report as the table a person reads, and as one JSON object.
[[nodiscard]] std::string ReportText(const production::ProductionReport& report, const std::string& target,
                                     const std::string& since);
[[nodiscard]] JsonLine ReportEvent(const production::ProductionReport& report, const std::string& target,
                                   const std::string& since);

} // namespace strizh::cli
