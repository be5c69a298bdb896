/*
 * Keeps job releases and lot starts in the database and counts the good chips of a job's current
 * lot. Both kinds of row get their time from an SQL expression that the database evaluates while
 * inserting. The recording functions write inside a Transaction and hand back the row as stored.
 * GoodChipsInLot first asks CurrentLot which lot applies, then counts passed chips through their
 * runs.
 */
#include "production/Releases.h"

namespace strizh::production {
namespace {

// The server's time, not the station's: releases and lot starts of several stations are ordered
// by one clock.
std::string ServerNow(Engine engine) {
    // This is SQL text to be spliced into a statement, not a value to bind: bound as a parameter,
    // the expression itself would be stored. Both engines produce the same fixed-width shape, so
    // sorting the texts sorts the times.
    return engine == Engine::Postgres ? "to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"')"
                                      : "strftime('%Y-%m-%dT%H:%M:%SZ', 'now')";
}

// Reads columns by position, so a SELECT feeding it must list job_id, name, released, released_by
// in that order.
Release ReleaseOf(const Row& row) {
    return {row.text(0), row.text(1), row.text(2), row.text(3)};
}

// Depends on the column order id, job_id, started, started_by, station.
LotStart LotOf(const Row& row) {
    return {row.integer(0), row.text(1), row.text(2), row.text(3), row.text(4)};
}

} // namespace

bool IsJobIdentity(const std::string& text) {
    return text.size() == 64 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

ReleaseResult RecordRelease(Database& database, const std::string& job, const std::string& name,
                            const std::string& user) {
    Transaction transaction(database);
    // With DO NOTHING, RETURNING yields a row only when this call inserted it; an empty result
    // means the identity was already there.
    const std::vector<Row> inserted = database.query(
        "INSERT INTO releases (job_id, name, released, released_by) VALUES ($1, $2, " +
            ServerNow(database.engine()) + ", $3) ON CONFLICT (job_id) DO NOTHING RETURNING job_id",
        {job, name, user});
    ReleaseResult result;
    result.recorded = !inserted.empty();
    // Read back in either case, so the caller gets the stored name, time and user, which after a
    // conflict are those of the earlier release.
    result.release = ReleaseOf(
        database.query("SELECT job_id, name, released, released_by FROM releases WHERE job_id = $1", {job})
            .at(0));
    transaction.commit();
    return result;
}

std::optional<Release> FindRelease(Database& database, const std::string& job) {
    const std::vector<Row> rows =
        database.query("SELECT job_id, name, released, released_by FROM releases WHERE job_id = $1", {job});
    if (rows.empty()) {
        return std::nullopt;
    }
    return ReleaseOf(rows.front());
}

std::vector<Release> ListReleases(Database& database) {
    std::vector<Release> releases;
    // Times have whole seconds only, so job_id settles the order of releases made within the same
    // second.
    for (const Row& row : database.query(
             "SELECT job_id, name, released, released_by FROM releases ORDER BY released DESC, job_id")) {
        releases.push_back(ReleaseOf(row));
    }
    return releases;
}

LotStart RecordLotStart(Database& database, const std::string& job, const std::string& user,
                        const std::string& station) {
    Transaction transaction(database);
    // RETURNING brings back the id and time that the database generated, without a second query.
    const LotStart lot =
        LotOf(database
                  .query("INSERT INTO lot_starts (job_id, started, started_by, station) VALUES ($1, " +
                             ServerNow(database.engine()) +
                             ", $2, $3) RETURNING id, job_id, started, started_by, station",
                         {job, user, station})
                  .at(0));
    transaction.commit();
    return lot;
}

std::optional<LotStart> CurrentLot(Database& database, const std::string& job) {
    // The highest id decides, not the time, so two lots started within one second still have a
    // definite last one.
    const std::vector<Row> rows =
        database.query("SELECT id, job_id, started, started_by, station FROM lot_starts WHERE job_id = $1"
                       " ORDER BY id DESC LIMIT 1",
                       {job});
    if (rows.empty()) {
        return std::nullopt;
    }
    return LotOf(rows.front());
}

std::int64_t GoodChipsInLot(Database& database, const std::string& job) {
    const std::optional<LotStart> lot = CurrentLot(database, job);
    const std::string sql = "SELECT COUNT(*) FROM chips c JOIN runs r ON r.id = c.run_id"
                            " WHERE r.job_id = $1 AND c.passed = 1 AND ";
    // Before any lot start the runs to count carry a NULL lot_id, which needs IS NULL because "=
    // NULL" matches no row. Once a lot with id 7 exists, only runs with lot_id 7 count and the
    // earlier ones drop out.
    if (!lot) {
        return database.query(sql + "r.lot_id IS NULL", {job}).at(0).integer(0);
    }
    return database.query(sql + "r.lot_id = $2", {job, lot->id}).at(0).integer(0);
}

} // namespace strizh::production
