#pragma once

#include "cli/CliPlan.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "cli/DatabaseLine.h"
#include "cli/InputImages.h"
#include "link/AdapterLink.h"
#include "report/ProgressSink.h"

#include <cstdint>
#include <optional>

// The session with the chip (or, with --repeat, with one chip after another) once the adapter is
// connected and the chip selected: the passes, the counters, the journal and the serial numbers.
namespace strizh::cli {

// `firstSerial` is the number the first chip receives (none without --serial, or with a database,
// whose pool gives the numbers). `database`: the production database, or none. Returns the exit
// code: 0 when every chip passed and its record was kept, 1 when one failed, its record could not
// be written, or records still wait in the spool.
int RunChips(const CliPlan& plan, const InputImages& inputs, std::optional<std::uint64_t> firstSerial,
             DatabaseLine* database, link::AdapterLink& link, Console& console, report::ProgressSink& progress,
             const CliEnvironment& environment);

} // namespace strizh::cli
