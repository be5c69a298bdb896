#pragma once

#include "line/ChipQuota.h"
#include "line/DatabaseLine.h"
#include "line/InputImages.h"
#include "line/Journal.h"
#include "line/LotCount.h"
#include "line/LineEnvironment.h"
#include "line/LineEvents.h"
#include "line/LineOutput.h"
#include "line/LinePlan.h"
#include "line/SerialSequence.h"
#include "link/AdapterLink.h"
#include "report/ProgressSink.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>

// The session with the chip (or, with --repeat, with one chip after another) on one adapter once it
// is connected and the chip selected: the passes, the counters, the journal lines and the serial
// numbers. In a gang run every adapter runs one of these on a thread of its own.
namespace strizh::line {

// What the adapters of a run share; each piece has its own lock. Null: not in this run.
struct RunShared {
    SerialSequence* serials = nullptr;
    JournalFile* journal = nullptr;
    ChipQuota* quota = nullptr;
    // The job's lot: no chip starts once its good chips and those in work fill it.
    LotCount* lot = nullptr;
    // The production database: numbers from its pool (instead of `serials`) and a record per chip.
    DatabaseLine* database = nullptr;
};

// Opens the run's records once its first chip is about to start; null when they cannot be kept
// (said on the run's output), and then no chip may start.
using OpenRecords = std::function<const RunShared*()>;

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
    bool poolExhausted = false; // the database's pool has no number left: the line stopped
    bool lotComplete = false;   // the job's lot has all its good chips: the line ended well
    std::optional<LotProgress> lot; // as this adapter's line ended; none without a lot
    // On a simulated adapter: the time its chips would have taken on silicon, without the swaps.
    std::optional<std::chrono::microseconds> chipTime;
};

// Runs the plan's chips on the connected adapter whose chip is selected: one chip, or with
// `plan.repeat` chip after chip until the count, a stop request or a record that cannot be kept.
LineOutcome RunChips(const LinePlan& plan, const InputImages& inputs, const RunShared& shared,
                     const LineRole& role, link::AdapterLink& link, LineOutput& output, LineEvents& events,
                     report::ProgressSink& progress, const LineEnvironment& environment);

} // namespace strizh::line
