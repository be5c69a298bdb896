#pragma once

#include "production/Database.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Which part of the production record a report covers. Times compare with the station's own local
// time as it wrote it ("2026-12-15T10:23:45+0300"), so a shift reads as the station's clock showed it.
namespace strizh::production {

struct ReportFilter {
    std::string since;   // "YYYY-MM-DD" or "YYYY-MM-DDTHH:MM", inclusive; empty: from the first record
    std::string until;   // the same, exclusive; empty: to the last record
    std::string station; // empty: every station
    // The stored job texts whose runs to keep; none: every run. An empty list keeps nothing.
    std::optional<std::vector<std::string>> jobTexts;
};

// A condition for a WHERE clause with its values, bound as $1, $2, ... in order.
struct FilterClause {
    std::string sql; // " AND ..." pieces; empty when the filter keeps everything
    std::vector<SqlValue> values;
};

// `bound`: how many values the statement binds before these ($1 ... $bound).
// `time`: the column compared with the period; `stationId`: the column holding the station's id;
// `runId`: the column holding the run's id, or empty where the rows name no run (a burned number, a
// record set aside): with a job to keep, such rows are left out, as nothing ties them to the job.
[[nodiscard]] FilterClause ClauseFor(const ReportFilter& filter, std::string_view time,
                                     std::string_view stationId, std::string_view runId,
                                     std::size_t bound = 0);

} // namespace strizh::production
