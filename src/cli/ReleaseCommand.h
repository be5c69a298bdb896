#pragma once

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Console.h"

// strizh-cli --release-job FILE --db TARGET: records the job's identity as released, so that a
// station with a database of its own runs it.
namespace strizh::cli {

int RunRelease(const CliOptions& options, Console& console, const CliEnvironment& environment);

} // namespace strizh::cli
