#pragma once

#include "cli/CliPlan.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "cli/InputImages.h"
#include "link/AdapterLink.h"
#include "report/ProgressSink.h"

#include <cstdint>
#include <optional>

// The session with the chip (or, with --repeat, with one chip after another) once the adapter is
// connected and the chip selected: the passes, the counters, the journal and the serial numbers.
namespace strizh::cli {

// `firstSerial` is the number the first chip receives (none without --serial). Returns the exit
// code: 0 when every chip passed, 1 when one failed or the journal or the serial state could not
// be written.
int RunChips(const CliPlan& plan, const InputImages& inputs, std::optional<std::uint64_t> firstSerial,
             link::AdapterLink& link, Console& console, report::ProgressSink& progress,
             const CliEnvironment& environment);

} // namespace strizh::cli
