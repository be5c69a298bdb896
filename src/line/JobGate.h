#pragma once

#include "line/LineEnvironment.h"

#include <optional>
#include <string>

// What a station decides about a job before any chip, whichever front end runs it: whether it
// runs only released jobs (the station's decision, never the job's), whether this job is released,
// and where its lot stands.
namespace strizh::line {

// The station's own database: the one given beside the job (--db), else the one the station's
// settings name. A station with one runs only released jobs; a bench without one runs any job.
struct StationDatabase {
    std::string target;  // empty: a bench
    std::string station; // the station's name from its settings; empty: not given there
    std::string error;   // the settings cannot be trusted or read: the station must not run
};
[[nodiscard]] StationDatabase FindStationDatabase(const std::string& given,
                                                  const LineEnvironment& environment);

// Empty when `jobDatabase` (as the job names it, already resolved against the job's folder) and
// the station's are one database; else why the job is refused.
[[nodiscard]] std::string SameDatabase(const std::string& station, const std::string& jobDatabase,
                                       const LineEnvironment& environment);

struct JobToRun {
    std::string identity{}; // the SHA-256 of the job file's bytes
    std::string name{};     // as shown to the operator
    std::string journal{};  // the job's journal, resolved; empty: none
    std::string database{}; // the run's database, the station's own when it has one; empty: none
    bool requireRelease = false;
    std::optional<long> lot{};
    bool newLot = false; // the engineer starts a new lot now
};

enum class GateStatus {
    Open,        // the line may start
    Refused,     // not released, or the database or journal cannot tell: exit 2, before any chip
    LotComplete, // the lot has its good chips and no new one was started: no chip is taken
};

struct GateResult {
    GateStatus status = GateStatus::Refused;
    std::string message;     // the refusal, or what the operator is told of the lot; Russian
    long lotGood = 0;        // the lot's good chips when the run begins
    bool lotStarted = false; // a new lot was recorded
};

// Before the first chip, and before any USB transfer: checks the release where the station
// requires one, records a new lot when asked (with the system user and the time), and counts the
// lot's good chips (from the database, of every station; else from the journal).
[[nodiscard]] GateResult PassJobGate(const JobToRun& job, const LineEnvironment& environment);

// "Партия 7 из 10"
[[nodiscard]] std::string LotText(long good, long size);

} // namespace strizh::line
