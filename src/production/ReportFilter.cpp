/*
 * Turns a ReportFilter into SQL conditions and the values they bind. ClauseFor appends a piece for
 * each filter part that is set, keeping placeholder numbers in step with the values. Pieces start
 * with " AND ", so the caller's statement must already have a WHERE condition.
 */
#include "production/ReportFilter.h"

namespace strizh::production {
namespace {

// The value goes in first so that the new size gives its number: with bound = 1 and no values yet,
// it becomes $2. The condition must contain a '?'.
void Add(FilterClause& clause, std::size_t bound, const std::string& condition, SqlValue value) {
    clause.values.push_back(std::move(value));
    std::string text = condition;
    text.replace(text.find('?'), 1, "$" + std::to_string(bound + clause.values.size()));
    clause.sql += " AND " + text;
}

} // namespace

FilterClause ClauseFor(const ReportFilter& filter, std::string_view time, std::string_view stationId,
                       std::string_view runId, std::size_t bound) {
    FilterClause clause;
    // "2026-12-15T10:23:45+0300" >= "2026-12-15T10:00" and < "2026-12-15T11": the texts sort as the times.
    if (!filter.since.empty()) {
        Add(clause, bound, std::string(time) + " >= ?", filter.since);
    }
    if (!filter.until.empty()) {
        Add(clause, bound, std::string(time) + " < ?", filter.until);
    }
    if (!filter.station.empty()) {
        Add(clause, bound, std::string(stationId) + " IN (SELECT id FROM stations WHERE name = ?)",
            filter.station);
    }
    if (filter.jobTexts) {
        if (filter.jobTexts->empty() || runId.empty()) {
            clause.sql += " AND 1 = 0";
        } else {
            std::string any;
            // After a since value at $1, two job texts give "IN ($2, $3)".
            for (const std::string& job : *filter.jobTexts) {
                clause.values.push_back(job);
                any += (any.empty() ? "" : ", ") + ("$" + std::to_string(bound + clause.values.size()));
            }
            clause.sql +=
                " AND " + std::string(runId) + " IN (SELECT id FROM runs WHERE job IN (" + any + "))";
        }
    }
    return clause;
}

} // namespace strizh::production
