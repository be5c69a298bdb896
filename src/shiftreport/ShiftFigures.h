#pragma once

#include "production/Database.h"
#include "production/ProductionReport.h"

#include <cstdint>
#include <string>
#include <vector>

// The figures of a shift: what the production record says about a period, counted in the database
// (100 000 chips come back as a few hundred rows), for the HTML report and for `--report --json`.
namespace strizh::shiftreport {

// The period and the stations as the engineer gave them.
struct ShiftQuery {
    std::string since; // "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM", the station's local time, inclusive; empty: all
    std::string until; // the same, exclusive; empty: to the last record
    std::string station; // empty: every station
    std::string jobId;   // the first hex digits of a job's identity (its SHA-256); empty: every job
};

struct HourCount {
    std::string station;
    std::string hour; // "2026-12-15T10", the station's local hour
    std::int64_t passed = 0;
    std::int64_t failed = 0;
};

// One station, or one adapter of a station.
struct YieldCount {
    std::string station;
    std::string adapter; // empty in the stations' rows
    std::int64_t passed = 0;
    std::int64_t failed = 0;
};

struct FailureCount {
    std::string station;
    std::string action; // the first action that failed ("verify-flash"); empty: none recorded as failed
    std::string cause;  // the station's reason when it names one ("другая микросхема"); else empty
    std::int64_t chips = 0;
};

// The failure in the station's words, as its tiles say it: the reason it names, else the action.
[[nodiscard]] std::string FailureWords(const FailureCount& failure);

struct PoolFigures {
    std::string spec;
    std::int64_t address = 0;
    std::vector<std::int64_t> issued; // taken from the pool for a chip and not given back, ascending
    std::vector<std::int64_t> used;   // on good chips
    std::vector<std::int64_t> burned; // never to be issued again
};

// A number that two chips carry.
struct DuplicateNumber {
    bool setAside = false; // a chip's record set aside as a conflict; otherwise two pools of one address
    std::string pool;      // the pool's spec
    std::int64_t value = 0;
    std::string other;   // the other pool's spec, or who already held the number
    std::string station; // the station whose record was set aside, or the stations of the two chips
    std::string time;
};

struct Lot {
    std::string identity; // the job's identity, hex
    std::string name;
    std::string released; // when, ISO 8601
    std::string releasedBy;
    std::int64_t good = 0; // good chips of the lot so far
};

// The line without its database, from when it lost it until it had it back.
struct Outage {
    std::string station;
    std::string from;
    std::string to; // empty: still away at the end of the record
};

// Records a station wrote from its spool once the database was back.
struct Replay {
    std::string station;
    std::string time;
    std::int64_t records = 0;
};

struct ShiftFigures {
    ShiftQuery query;
    production::ProductionReport record; // chips per day and pools, as the text report shows them
    std::vector<HourCount> hours;
    std::vector<YieldCount> stations;
    std::vector<YieldCount> adapters;
    std::vector<FailureCount> failures;
    std::vector<PoolFigures> pools;
    std::vector<DuplicateNumber> duplicates;
    std::vector<Lot> lots;
    std::vector<Outage> outages;
    std::vector<Replay> replays;

    // Nothing happened in the period: no chip, no number, no outage.
    [[nodiscard]] bool empty() const;
};

// What is wrong with the query, in Russian; empty when it can be used.
[[nodiscard]] std::string QueryProblem(const ShiftQuery& query);
// "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM" with a real date and time.
[[nodiscard]] bool IsReportTime(const std::string& text);

// The stored job texts whose identity starts with `jobId`. Throws DatabaseError.
[[nodiscard]] std::vector<std::string> JobTextsWithIdentity(production::Database& database,
                                                            const std::string& jobId);

// Throws DatabaseError.
[[nodiscard]] ShiftFigures ReadShiftFigures(production::Database& database, const ShiftQuery& query);

} // namespace strizh::shiftreport
