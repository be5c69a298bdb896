#pragma once

#include "cli/CliPlan.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "cli/DatabaseLine.h"
#include "cli/InputImages.h"
#include "line/ChipQuota.h"
#include "line/Journal.h"
#include "line/LineEvents.h"
#include "line/SerialSequence.h"
#include "link/AdapterLink.h"
#include "report/ProgressSink.h"

#include <chrono>
#include <optional>
#include <string>

// The session with the chip (or, with --repeat, with one chip after another) on one adapter once it
// is connected and the chip selected: the passes, the counters, the journal lines and the serial
// numbers. In a gang run every adapter runs one of these on a thread of its own.
namespace strizh::cli {

// What the adapters of a run share; each piece has its own lock. Null: not in this run.
struct RunShared {
    line::SerialSequence* serials = nullptr;
    line::JournalFile* journal = nullptr;
    line::ChipQuota* quota = nullptr;
    // The production database: numbers from its pool (instead of `serials`) and a record per chip.
    DatabaseLine* database = nullptr;
};

struct LineRole {
    std::string adapter; // the identity, for the journal and the waits
    // In a gang, an adapter that stops answering the polls ends its own work; alone, the line
    // keeps polling until it is asked to stop.
    bool gang = false;
};

struct LineOutcome {
    int passed = 0;
    int failed = 0;
    bool droppedOut = false; // the adapter stopped answering
    bool recordLost = false; // the journal or the serial numbers could not be kept: the line stopped
    // On a simulated adapter: the time its chips would have taken on silicon, without the swaps.
    std::optional<std::chrono::microseconds> chipTime;
};

// A simulated adapter's clock for the console of the adapter with that identity; none on real
// hardware.
[[nodiscard]] ChipClock ChipClockOf(const CliEnvironment& environment, const std::string& adapter);

// The summary that ends the work of one adapter without --repeat: standard error says what it
// would have taken on silicon (simulated only), JSON says it in a "summary" event.
void ReportSessionSummary(Console& console, bool ok, std::optional<std::chrono::microseconds> chipTime);

LineOutcome RunChips(const CliPlan& plan, const InputImages& inputs, const RunShared& shared,
                     const LineRole& role, link::AdapterLink& link, Console& console,
                     line::LineEvents& events, report::ProgressSink& progress,
                     const CliEnvironment& environment);

} // namespace strizh::cli
