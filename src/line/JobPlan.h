#pragma once

#include "line/Job.h"
#include "line/LineEnvironment.h"
#include "line/LinePlan.h"
#include "line/PlanRequest.h"

#include <optional>
#include <string>
#include <vector>

// A job file turned into the line's work: what the job fixes, and the little the station running it
// may add.
namespace strizh::line {

// What the station adds to the job: its adapters, its name in the database, a lower count.
struct StationChoices {
    std::vector<std::string> adapters{}; // identities; empty: every adapter found
    std::string station{};               // empty: the job's
    std::optional<long> count{};         // no higher than the job's
    std::string spool{};                 // empty: the job's
    // The station's own database (--db beside the job), which the job cannot change; empty: the one
    // of the station's settings, if any. A station with one runs only released jobs.
    std::string database{};
    bool newLot = false; // the engineer starts a new lot of the job now
};

struct JobRequest {
    PlanRequest request; // a production line: chip after chip until the count or a stop
    std::optional<Job> job;
    std::string name; // shown to the operator
    std::string error;
    std::string identity;         // the SHA-256 of the job file's bytes
    bool requireRelease = false;  // the station has a database of its own (StationDatabaseFor)
};

// Reads the job file and states its work, its paths as this station opens them.
[[nodiscard]] JobRequest RequestFromJob(const std::string& jobFile, const StationChoices& choices);

// The station's decision over the job: its own database (given, or in its settings) is the run's,
// the job's must be the same one, and then only released jobs run; the settings' station name is
// the station's. Why the job may not run here, or an empty text.
[[nodiscard]] std::string StationDatabaseFor(JobRequest& job, const StationChoices& choices,
                                             const LineEnvironment& environment);

// The job's plan for a station running it on every chosen adapter at once. Why it cannot be
// planned, naming the job file, or an empty text.
[[nodiscard]] std::string PlanJob(const std::string& jobFile, const JobRequest& job, LinePlan& plan);

// Why the job may not run: an input file whose bytes, as read, do not have the job's sum, or one
// that was never read whole. Empty when every file is the released one.
[[nodiscard]] std::string CheckJobSums(const Job& job, const std::string& jobFile,
                                       const std::vector<FileRead>& reads);

// Whether the action reads an input file, so that the job keeps the file's sum.
[[nodiscard]] bool TakesInputFile(ActionKind kind);

// One file however its path was written: "./rel/fw.hex" and "rel/fw.hex" are the same.
[[nodiscard]] bool SameFile(const std::string& a, const std::string& b);

} // namespace strizh::line
