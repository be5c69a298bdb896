/*
 * Builds the production report from several queries and turns serial numbers into compact text.
 * BuildReport runs the queries one after another: daily counts, numbers on chips, burned numbers,
 * conflicts, then releases. Each restricts its rows with a clause from ClauseFor, except the
 * releases. The three number queries meet in the same PoolUse entries, matched by the pool's spec
 * through PoolNamed.
 */
#include "production/ProductionReport.h"

namespace strizh::production {
namespace {

// The reference points into report.pools, so it holds only until the next call, which may grow the
// vector and move its elements.
PoolUse& PoolNamed(ProductionReport& report, const std::string& spec) {
    for (PoolUse& pool : report.pools) {
        if (pool.spec == spec) {
            return pool;
        }
    }
    report.pools.push_back({spec, {}, {}, {}});
    return report.pools.back();
}

} // namespace

ProductionReport BuildReport(Database& database, const ReportFilter& filter) {
    ProductionReport report;
    // One clause serves both chip queries: each names the chips table c and binds no values of its
    // own, so the numbering from $1 fits both.
    const FilterClause chips = ClauseFor(filter, "c.time", "c.station_id", "c.run_id");
    for (const Row& row : database.query(
             "SELECT substr(c.time, 1, 10), s.name, c.chip, SUM(CASE WHEN c.passed = 1 THEN 1 ELSE 0 END),"
             " SUM(CASE WHEN c.passed = 1 THEN 0 ELSE 1 END) FROM chips c JOIN stations s ON s.id = "
             "c.station_id WHERE 1 = 1" +
                 chips.sql + " GROUP BY substr(c.time, 1, 10), s.name, c.chip ORDER BY 1, 2, 3",
             chips.values)) {
        report.days.push_back({row.text(0), row.text(1), row.text(2), row.integer(3), row.integer(4)});
    }
    for (const Row& row :
         database.query("SELECT p.spec, c.serial FROM chips c JOIN serial_pools p ON p.id = c.pool_id"
                        " WHERE c.serial IS NOT NULL" +
                            chips.sql + " ORDER BY p.spec, c.serial",
                        chips.values)) {
        PoolNamed(report, row.text(0)).used.push_back(row.integer(1));
    }
    // Burned numbers name no run, hence the empty column: a filter with job texts turns this
    // clause into a condition that is never true.
    const FilterClause burned = ClauseFor(filter, "n.changed", "n.station_id", "");
    // The LEFT JOIN keeps a burned number that has no station; COALESCE then gives it an empty
    // name.
    for (const Row& row :
         database.query("SELECT p.spec, n.value, COALESCE(s.name, ''), n.changed FROM serial_numbers n"
                        " JOIN serial_pools p ON p.id = n.pool_id LEFT JOIN stations s ON s.id = n.station_id"
                        " WHERE n.state = 'burned'" +
                            burned.sql + " ORDER BY p.spec, n.value",
                        burned.values)) {
        PoolNamed(report, row.text(0)).burned.push_back({row.integer(1), row.text(2), row.text(3)});
    }
    const FilterClause conflicts = ClauseFor(filter, "c.time", "c.station_id", "");
    for (const Row& row : database.query(
             "SELECT p.spec, c.serial FROM serial_conflicts c JOIN serial_pools p ON p.id = c.pool_id"
             " WHERE 1 = 1" +
                 conflicts.sql + " ORDER BY p.spec, c.serial",
             conflicts.values)) {
        PoolNamed(report, row.text(0)).conflicts.push_back(row.integer(1));
    }
    report.releases = ListReleases(database);
    return report;
}

// Expects ascending numbers, since a run grows only while the next value is exactly one higher.
// With 4, 5, 9 the first pass stops at j = 1 and writes "4–5", then i = 2 adds ", 9". A repeated
// number starts a new entry, and an empty list gives an empty text.
std::string NumberRanges(const std::vector<std::int64_t>& numbers) {
    std::string text;
    for (std::size_t i = 0; i < numbers.size();) {
        std::size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1) {
            ++j;
        }
        text += text.empty() ? "" : ", ";
        text += std::to_string(numbers[i]);
        if (j > i) {
            text += "–" + std::to_string(numbers[j]);
        }
        i = j + 1;
    }
    return text;
}

} // namespace strizh::production
