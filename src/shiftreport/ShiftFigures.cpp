/*
 * Counts what the production record holds for a period, its stations and a job, and gathers it in
 * one ShiftFigures. ReadShiftFigures turns the query into a filter once and hands it to
 * BuildReport and to four readers, which append to separate vectors of the same object. The
 * readers let ClauseFor express the filter for their table's columns as SQL text plus values, and
 * the two must go into the same statement. QueryProblem is to be called before reading, since the
 * readers take the query as it is. Database errors pass through to the caller.
 */
#include "shiftreport/ShiftFigures.h"

#include "images/Sha256.h"
#include "production/Releases.h"
#include "shiftreport/ActionWords.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <tuple>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

namespace strizh::shiftreport {
namespace {

using production::ClauseFor;
using production::FilterClause;
using production::Row;

// Reads count characters without looking at the length, so the caller must know that the text
// reaches that far. Both bounds are inclusive: "24" against 0 to 23 gives false.
bool Digits(const std::string& text, std::size_t from, std::size_t count, int low, int high) {
    int value = 0;
    for (std::size_t i = from; i < from + count; ++i) {
        if (std::isdigit(static_cast<unsigned char>(text[i])) == 0) {
            return false;
        }
        value = value * 10 + (text[i] - '0');
    }
    return value >= low && value <= high;
}

bool IsHex(const std::string& text) {
    return std::all_of(text.begin(), text.end(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

std::string Lower(std::string text) {
    for (char& c : text) {
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return text;
}

// The period, stations and job as a filter of the record.
production::ReportFilter FilterOf(production::Database& database, const ShiftQuery& query) {
    production::ReportFilter filter{query.since, query.until, query.station, {}};
    if (!query.jobId.empty()) {
        filter.jobTexts = JobTextsWithIdentity(database, query.jobId);
    }
    return filter;
}

void ReadChips(production::Database& database, const production::ReportFilter& filter,
               ShiftFigures& figures) {
    const FilterClause chips = ClauseFor(filter, "c.time", "c.station_id", "c.run_id");
    // The clause's conditions begin with AND, so "1 = 1" gives them something to follow and leaves
    // a valid statement when the filter is empty.
    const std::string from = " FROM chips c JOIN stations s ON s.id = c.station_id WHERE 1 = 1" + chips.sql;
    const std::string counts =
        "SUM(CASE WHEN c.passed = 1 THEN 1 ELSE 0 END), SUM(CASE WHEN c.passed = 1 THEN 0 ELSE 1 END)";
    // The first 13 characters of an ISO time run through the hour, so 2026-12-15T10:23:45 falls
    // under 2026-12-15T10. An hour without chips yields no row.
    for (const Row& row : database.query("SELECT s.name, substr(c.time, 1, 13), " + counts + from +
                                             " GROUP BY s.name, substr(c.time, 1, 13) ORDER BY 2, 1",
                                         chips.values)) {
        figures.hours.push_back({row.text(0), row.text(1), row.integer(2), row.integer(3)});
    }
    for (const Row& row : database.query("SELECT s.name, c.adapter, " + counts + from +
                                             " GROUP BY s.name, c.adapter ORDER BY 1, 2",
                                         chips.values)) {
        figures.adapters.push_back({row.text(0), row.text(1), row.integer(2), row.integer(3)});
        // Station totals are summed from the adapter rows. Looking only at the last station works
        // because the query orders by station name first. Adapters with 10 passed and 1 failed,
        // then 20 and 0, leave their station at 30 and 1.
        if (figures.stations.empty() || figures.stations.back().station != row.text(0)) {
            figures.stations.push_back({row.text(0), {}, 0, 0});
        }
        figures.stations.back().passed += row.integer(2);
        figures.stations.back().failed += row.integer(3);
    }
    // Failed chips come back per distinct record text (a few kinds of failure), and are counted by
    // the action that failed first.
    std::map<std::tuple<std::string, std::string, std::string>, std::int64_t> failures;
    for (const Row& row : database.query("SELECT s.name, c.actions, COUNT(*)" + from +
                                             " AND c.passed = 0 GROUP BY s.name, c.actions",
                                         chips.values)) {
        // Record texts that differ but share the station, the first failed action and the cause
        // meet under one key, so counts of 3 and 2 become 5 chips.
        failures[{row.text(0), FailedAction(row.text(1)), FailureCause(row.text(1))}] += row.integer(2);
    }
    for (const auto& [key, chipsFailed] : failures) {
        figures.failures.push_back({std::get<0>(key), std::get<1>(key), std::get<2>(key), chipsFailed});
    }
    std::sort(figures.failures.begin(), figures.failures.end(),
              [](const FailureCount& a, const FailureCount& b) {
                  return a.station != b.station ? a.station < b.station : a.chips > b.chips;
              });
}

// Finds the pool by its spec or appends it; the address matters only when it is appended. The
// reference points into figures.pools, and a later call that appends may invalidate it, so use it
// before calling again.
PoolFigures& PoolOf(ShiftFigures& figures, const std::string& spec, std::int64_t address) {
    for (PoolFigures& pool : figures.pools) {
        if (pool.spec == spec) {
            return pool;
        }
    }
    figures.pools.push_back({spec, address, {}, {}, {}});
    return figures.pools.back();
}

void ReadSerials(production::Database& database, const production::ReportFilter& filter,
                 ShiftFigures& figures) {
    const FilterClause chips = ClauseFor(filter, "c.time", "c.station_id", "c.run_id");
    for (const Row& row : database.query("SELECT p.spec, p.address, c.serial FROM chips c JOIN serial_pools p"
                                         " ON p.id = c.pool_id WHERE c.serial IS NOT NULL AND c.passed = 1" +
                                             chips.sql + " ORDER BY p.spec, c.serial",
                                         chips.values)) {
        PoolOf(figures, row.text(0), row.integer(1)).used.push_back(row.integer(2));
    }
    // Numbers name no run: with a job chosen, only its chips' numbers count (added below).
    const FilterClause numbers = ClauseFor(filter, "n.changed", "n.station_id", "");
    for (const Row& row :
         database.query("SELECT p.spec, p.address, n.value, n.state FROM serial_numbers n JOIN serial_pools p"
                        " ON p.id = n.pool_id WHERE n.state IN ('reserved', 'committed', 'burned')" +
                            numbers.sql + " ORDER BY p.spec, n.value",
                        numbers.values)) {
        PoolFigures& pool = PoolOf(figures, row.text(0), row.integer(1));
        pool.issued.push_back(row.integer(2));
        if (row.text(3) == "burned") {
            pool.burned.push_back(row.integer(2));
        }
    }
    // A good chip's number was issued even when the number's row changed outside the period.
    for (PoolFigures& pool : figures.pools) {
        pool.issued.insert(pool.issued.end(), pool.used.begin(), pool.used.end());
        // unique drops only neighbouring repeats, so the sort must come first: issued 5, 6 with
        // used 4, 5 becomes 4, 5, 5, 6 and then 4, 5, 6.
        std::sort(pool.issued.begin(), pool.issued.end());
        pool.issued.erase(std::unique(pool.issued.begin(), pool.issued.end()), pool.issued.end());
    }
    // The second query may have appended pools that the first did not meet, so the order from SQL
    // no longer holds for the whole list.
    std::sort(figures.pools.begin(), figures.pools.end(),
              [](const PoolFigures& a, const PoolFigures& b) { return a.spec < b.spec; });

    // Two pools that write the same address: a value of both is on two chips.
    const FilterClause first = ClauseFor(filter, "a.time", "a.station_id", "a.run_id");
    // The last argument moves the placeholder numbers past those of the first clause, as both
    // stand in one statement. The values must then be joined in the same order, first before
    // second.
    const FilterClause second = ClauseFor(filter, "b.time", "b.station_id", "b.run_id", first.values.size());
    std::vector<production::SqlValue> values = first.values;
    values.insert(values.end(), second.values.begin(), second.values.end());
    // Requiring pb.id above pa.id reports a pair once and not again the other way round. One of
    // the two chips inside the filter is enough, so a number used in this shift is also found
    // against a chip of an earlier one.
    for (const Row& row : database.query(
             "SELECT pa.spec, a.serial, pb.spec, sa.name, sb.name, a.time FROM chips a"
             " JOIN serial_pools pa ON pa.id = a.pool_id JOIN serial_pools pb ON pb.address = pa.address"
             " AND pb.id > pa.id JOIN chips b ON b.pool_id = pb.id AND b.serial = a.serial"
             " JOIN stations sa ON sa.id = a.station_id JOIN stations sb ON sb.id = b.station_id"
             " WHERE a.passed = 1 AND b.passed = 1 AND ((1 = 1" +
                 first.sql + ") OR (1 = 1" + second.sql + ")) ORDER BY pa.spec, a.serial",
             values)) {
        const std::string stations =
            row.text(3) == row.text(4) ? row.text(3) : row.text(3) + ", " + row.text(4);
        figures.duplicates.push_back(
            {false, row.text(0), row.integer(1), row.text(2), stations, row.text(5)});
    }
    const FilterClause conflicts = ClauseFor(filter, "c.time", "c.station_id", "");
    for (const Row& row :
         database.query("SELECT p.spec, c.serial, c.held_by, s.name, c.time FROM serial_conflicts c"
                        " JOIN serial_pools p ON p.id = c.pool_id JOIN stations s ON s.id = c.station_id"
                        " WHERE 1 = 1" +
                            conflicts.sql + " ORDER BY p.spec, c.serial, c.time",
                        conflicts.values)) {
        figures.duplicates.push_back(
            {true, row.text(0), row.integer(1), row.text(2), row.text(3), row.text(4)});
    }
}

// The station's outages and spool replays of the period: facts about the station, whatever job it ran.
void ReadOutages(production::Database& database, production::ReportFilter filter, ShiftFigures& figures) {
    // These tables give ClauseFor no run column, so the job has to leave the filter. The parameter
    // is a copy, and the caller's filter keeps its job for ReadLots.
    filter.jobTexts.reset();
    // An outage belongs to the period when the two overlap: it may have begun before the shift did.
    production::ReportFilter beganBefore = filter;
    // Only the upper limit stays on the beginning; the lower one moves to the end, below. With a
    // shift from 08:00, an outage from 07:50 to 08:10 is kept.
    beganBefore.since.clear();
    FilterClause outages = ClauseFor(beganBefore, "o.began", "o.station_id", "");
    if (!filter.since.empty()) {
        // The value goes in before its number is taken, because the placeholder's number is the
        // new size: with one value there already, this is $2.
        outages.values.push_back(filter.since);
        outages.sql += " AND o.ended >= $" + std::to_string(outages.values.size());
    }
    for (const Row& row : database.query("SELECT s.name, o.began, o.ended FROM database_outages o"
                                         " JOIN stations s ON s.id = o.station_id WHERE 1 = 1" +
                                             outages.sql + " ORDER BY o.began, s.name",
                                         outages.values)) {
        figures.outages.push_back({row.text(0), row.text(1), row.text(2)});
    }
    const FilterClause replayed = ClauseFor(filter, "r.time", "r.station_id", "");
    for (const Row& row : database.query("SELECT s.name, r.time, r.records FROM spool_replays r"
                                         " JOIN stations s ON s.id = r.station_id WHERE 1 = 1" +
                                             replayed.sql + " ORDER BY r.time, s.name",
                                         replayed.values)) {
        figures.replays.push_back({row.text(0), row.text(1), row.integer(2)});
    }
}

// The name the job gave itself, from the job text its run keeps; empty when it names none.
std::string JobName(const std::string& jobText) {
    // With exceptions turned off, text that is not JSON parses to a discarded value, which fails
    // is_object and so ends as an empty name.
    const nlohmann::json job = nlohmann::json::parse(jobText, nullptr, false);
    if (job.is_object() && job.contains("name") && job["name"].is_string()) {
        return job["name"].get<std::string>();
    }
    return {};
}

// The lots of the jobs whose chips the period holds: the release and the good chips of the current
// lot, on every station.
void ReadLots(production::Database& database, const production::ReportFilter& filter, ShiftFigures& figures) {
    const FilterClause chips = ClauseFor(filter, "c.time", "c.station_id", "c.run_id");
    // MAX picks one job text where runs of the same identity store several, so each lot gets a
    // single row. Runs without a stored identity are left out.
    for (const Row& row : database.query("SELECT r.job_id, MAX(r.job) FROM chips c JOIN runs r ON r.id = c.run_id"
                                         " WHERE r.job_id IS NOT NULL" +
                                             chips.sql + " GROUP BY r.job_id ORDER BY r.job_id",
                                         chips.values)) {
        Lot lot;
        lot.identity = row.text(0);
        lot.name = JobName(row.text(1));
        if (const std::optional<production::Release> release = production::FindRelease(database, lot.identity)) {
            // The name given at the release wins over the job's own unless it is empty. With no
            // release, released and releasedBy stay empty.
            lot.name = release->name.empty() ? lot.name : release->name;
            lot.released = release->time;
            lot.releasedBy = release->user;
        }
        lot.good = production::GoodChipsInLot(database, lot.identity);
        figures.lots.push_back(std::move(lot));
    }
}

} // namespace

std::string FailureWords(const FailureCount& failure) {
    return failure.cause.empty() ? ActionWords(failure.action) : failure.cause;
}

// Stations, adapters and failures need no test: they are counted from the same chips as hours, and
// one chip is enough to make an hour row.
bool ShiftFigures::empty() const {
    return hours.empty() && pools.empty() && duplicates.empty() && lots.empty() && outages.empty() &&
           replays.empty();
}

bool IsReportTime(const std::string& text) {
    // The length is settled before Digits and the indexing reach into the text. Seconds or a zone
    // offset make a time unusable here.
    if (text.size() != 10 && text.size() != 16) {
        return false;
    }
    const bool date = Digits(text, 0, 4, 1970, 9999) && text[4] == '-' && Digits(text, 5, 2, 1, 12) &&
                      text[7] == '-' && Digits(text, 8, 2, 1, 31);
    if (!date || text.size() == 10) {
        return date;
    }
    return text[10] == 'T' && Digits(text, 11, 2, 0, 23) && text[13] == ':' && Digits(text, 14, 2, 0, 59);
}

std::string QueryProblem(const ShiftQuery& query) {
    constexpr std::string_view kForm = " ждёт ГГГГ-ММ-ДД или ГГГГ-ММ-ДДTЧЧ:ММ, например 2026-12-15T08:00";
    if (!query.since.empty() && !IsReportTime(query.since)) {
        return "--since" + std::string(kForm);
    }
    if (!query.until.empty() && !IsReportTime(query.until)) {
        return "--until" + std::string(kForm);
    }
    // Text comparison follows time order in this form, and a bare date sorts before the same date
    // with a time. Equal ends are refused because until is exclusive. The forms are checked first,
    // so that only such texts get here.
    if (!query.since.empty() && !query.until.empty() && query.since >= query.until) {
        return "--until " + query.until + " не позже --since " + query.since + ": период пуст";
    }
    if (!query.jobId.empty() && (query.jobId.size() < 8 || query.jobId.size() > 64 || !IsHex(query.jobId))) {
        return "--job-id ждёт от 8 до 64 шестнадцатеричных цифр идентичности задания (SHA-256 файла задания)";
    }
    return {};
}

// An empty jobId would match every stored text, so FilterOf asks only when one is given.
std::vector<std::string> JobTextsWithIdentity(production::Database& database, const std::string& jobId) {
    // A run keeps its job's identity; one of an older program only the job's text, whose SHA-256 is
    // the identity of a job file saved by --save-job.
    const std::string wanted = Lower(jobId);
    std::vector<std::string> texts;
    for (const Row& row : database.query("SELECT DISTINCT job, job_id FROM runs WHERE job IS NOT NULL")) {
        const std::string identity = row.isNull(1) ? images::Sha256Hex(row.text(0)) : row.text(1);
        // DISTINCT covers the pair of text and identity, so one text can come back twice, with and
        // without a stored identity; the search keeps it single.
        if (identity.starts_with(wanted) &&
            std::find(texts.begin(), texts.end(), row.text(0)) == texts.end()) {
            texts.push_back(row.text(0));
        }
    }
    return texts;
}

ShiftFigures ReadShiftFigures(production::Database& database, const ShiftQuery& query) {
    ShiftFigures figures;
    figures.query = query;
    const production::ReportFilter filter = FilterOf(database, query);
    figures.record = production::BuildReport(database, filter);
    ReadChips(database, filter, figures);
    ReadSerials(database, filter, figures);
    ReadOutages(database, filter, figures);
    ReadLots(database, filter, figures);
    return figures;
}

} // namespace strizh::shiftreport
