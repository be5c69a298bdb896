#pragma once

#include "production/Database.h"
#include "production/Releases.h"
#include "production/ReportFilter.h"

#include <cstdint>
#include <string>
#include <vector>

// What the production record says about a stretch of days: chips per day, station and chip type,
// and per pool the numbers used and those burned.
namespace strizh::production {

struct DayCount {
    std::string day; // "2026-12-15", the station's local date
    std::string station;
    std::string chip;
    std::int64_t passed = 0;
    std::int64_t failed = 0;
};

struct BurnedNumber {
    std::int64_t value = 0;
    std::string station; // who held it
    std::string time;
};

struct PoolUse {
    std::string spec;
    std::vector<std::int64_t> used; // on passed chips, ascending
    std::vector<BurnedNumber> burned;
    // Numbers a spooled record brought that another chip already carried: two chips, one number.
    std::vector<std::int64_t> conflicts;
};

struct ProductionReport {
    std::vector<DayCount> days;
    std::vector<PoolUse> pools;
    std::vector<Release> releases; // every release, whatever the day: what the stations may run
};

// Chips of the filter's period, stations and job; burned numbers and conflicts of its period and
// stations. Throws DatabaseError.
[[nodiscard]] ProductionReport BuildReport(Database& database, const ReportFilter& filter);
// `since`: "YYYY-MM-DD", or empty for the whole record.
[[nodiscard]] inline ProductionReport BuildReport(Database& database, const std::string& since) {
    return BuildReport(database, ReportFilter{since, {}, {}, {}});
}

// "1–3, 5, 7–9"
[[nodiscard]] std::string NumberRanges(const std::vector<std::int64_t>& numbers);

} // namespace strizh::production
