/*
 * Records finished chips and their serial numbers in a shared database, and in a local spool file
 * while the database is out of reach. open() claims the station's name, replays the spool and
 * settles the numbers an earlier start left reserved; startRun() and pool() then give the ids that
 * finish() and reserve() need. A reserved number ends as committed, returned or burned. When
 * goOffline() has dropped the connection, finish() appends to the spool until reconnect() replays
 * it. Entry points lock mutex_ and the helpers count on that, since LeaseKeeper renews leases from
 * its own thread.
 */
#include "production/ProductionRecord.h"

#include "production/Schema.h"
#include "production/Spool.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <limits>

namespace strizh::production {
namespace {

// Whether a process of this host still runs (or runs under another user, which also counts).
bool ProcessAlive(std::int64_t pid) {
    // kill() takes zero and negative pids for process groups, and a number too large for pid_t
    // would be cut down to some other process. Both are answered as not running.
    if (pid <= 0 || pid > std::numeric_limits<pid_t>::max()) {
        return false;
    }
    // Signal 0 delivers nothing and only checks that the process exists. EPERM means it exists but
    // belongs to someone else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// Upper-case digits without padding: 8160 becomes 0x1FE0. The longest result is 18 characters and
// a terminator, so 24 are enough.
std::string Hex(std::uint64_t value) {
    std::array<char, 24> text{};
    std::snprintf(text.data(), text.size(), "0x%llX", static_cast<unsigned long long>(value));
    return text.data();
}

// The value argument is evaluated even when present is false, so a caller must not read an empty
// optional in it; store() passes 0 in that case.
SqlValue OptionalNumber(bool present, std::int64_t value) {
    return present ? SqlValue(value) : SqlValue();
}

// Text that was not given is stored as NULL, which equals nothing in SQL: in startRun() a run
// without a job id therefore finds no lot.
SqlValue OrNull(const std::string& text) {
    return text.empty() ? SqlValue() : SqlValue(text);
}

} // namespace

// The pool's key in serial_pools: address 0x1FE0, length 4, start 1000 and step 1 give
// "0x1FE0:4:1000:1". A change in one of the four names another pool with its own count, and a
// change in this format would part the existing pools from their numbers.
std::string PoolSpec::name() const {
    return Hex(address) + ":" + std::to_string(length) + ":" + std::to_string(start) + ":" +
           std::to_string(step);
}

// Local time with its offset from UTC, so a stamp stays definite when stations in different zones
// share a database. localtime_r fills a tm of our own; the shared one of localtime could be
// overwritten by another thread.
std::string IsoTime(std::chrono::system_clock::time_point when) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm local{};
    ::localtime_r(&seconds, &local);
    std::array<char, 40> text{};
    std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S%z", &local);
    std::string stamp = text.data();
    // %z gives +0300; ISO 8601 in its extended form wants +03:00.
    if (stamp.size() >= 5) {
        // Only the last two digits are minutes, so the colon goes in front of them: +0530 becomes
        // +05:30.
        stamp.insert(stamp.size() - 2, ":");
    }
    return stamp;
}

ProductionRecord::ProductionRecord(Connector connect, StationIdentity station, std::string spoolPath,
                                   RecordSettings settings)
    : connect_(std::move(connect)), station_(std::move(station)), spoolPath_(std::move(spoolPath)),
      settings_(std::move(settings)) {}

// Writes nothing to the database: giving the station's name back before its lease ends is the work
// of close().
ProductionRecord::~ProductionRecord() = default;

std::int64_t ProductionRecord::seconds() const {
    return std::chrono::duration_cast<std::chrono::seconds>(settings_.clock().time_since_epoch()).count();
}

std::string ProductionRecord::now() const {
    return IsoTime(settings_.clock());
}

// The start of the outage is noted only when a live connection is dropped and no outage is open
// yet. A reconnect() that connects and then fails again therefore keeps the first time, and
// reconnect() writes one outage for the whole gap.
void ProductionRecord::goOffline() {
    if (db_ && !offlineSince_) {
        offlineSince_ = now();
    }
    db_.reset();
}

// Needs a live db_ and a registered stationId_, so it is called after a flush. A flush that moved
// nothing leaves no row.
void ProductionRecord::noteReplay(int records) {
    if (records > 0) {
        db_->query("INSERT INTO spool_replays (station_id, time, records) VALUES ($1, $2, $3)",
                   {stationId_, now(), std::int64_t{records}});
    }
}

// The order matters: the schema before its tables are used, the name before the spool, and the
// spool before the leftover numbers. A return with a status other than Open leaves db_ empty and
// the spool unlocked.
OpenResult ProductionRecord::open() {
    const std::lock_guard lock(mutex_);
    OpenResult result;
    try {
        db_ = connect_();
        PrepareSchema(*db_);
        identity_ = DatabaseIdentity(*db_);
        // The spool's path may depend on which database answered, so it is settled only now,
        // before the spool is locked or read.
        if (settings_.spoolFor) {
            spoolPath_ = settings_.spoolFor(identity_);
        }
        registerStation(result);
        if (result.status == OpenStatus::StationBusy) {
            db_.reset();
            return result;
        }
        // Held until close() or a failed open(), so that another holder of this lock cannot replay
        // or clear the same file meanwhile. The file is read after the lock is taken, so its
        // contents cannot be those from before another holder's work.
        spoolLock_ = std::make_unique<SpoolLock>(spoolPath_);
        const SpoolContents pending = ReadSpool(spoolPath_);
        std::string refusal = spoolLock_->problem();
        if (refusal.empty() && !ownsSpool(pending)) {
            refusal = "буфер " + spoolPath_ + " принадлежит станции «" + pending.owner->station +
                      "» базы данных " + pending.owner->database + ": его записи в эту базу не пишутся";
        }
        if (!refusal.empty()) {
            spoolLock_.reset();
            // registerStation() has already committed the lease. Setting it to 0 frees the name at
            // once, where otherwise the next start might have to wait for it to run out. The pid
            // keeps the update to this process's own claim.
            db_->query("UPDATE stations SET alive_until = 0 WHERE id = $1 AND pid = $2",
                       {stationId_, station_.pid});
            db_.reset();
            result.status = OpenStatus::SpoolRefused;
            result.message = refusal;
            return result;
        }
        // Room for the records of the chips in hand, before any chip: a record that cannot be
        // spooled on a full disk is lost.
        if (!keepRoom()) {
            spoolLock_.reset();
            db_->query("UPDATE stations SET alive_until = 0 WHERE id = $1 AND pid = $2", {stationId_, station_.pid});
            db_.reset();
            result.status = OpenStatus::SpoolRefused;
            result.message = noRoom_;
            return result;
        }
        // The spool first: a chip whose record waited there has its number committed, not burned.
        Flushed flushed = flushSpool();
        // The totals reported below cover the older files too, and the numbers in them are
        // committed before the leftovers are burned.
        flushOlderSpools(flushed);
        result.flushed = flushed.records;
        result.unreadableSpoolLines = flushed.unreadable;
        result.conflicts = flushed.conflicts;
        noteReplay(flushed.records);
        burnWhatThePreviousLifeHeld(result);
        result.status = OpenStatus::Open;
    } catch (const NewerSchemaError& error) {
        // NewerSchemaError has a handler of its own ahead of DatabaseError, so that the operator
        // is told of the schema and not of a general failure.
        db_.reset();
        spoolLock_.reset();
        result.status = OpenStatus::NewerSchema;
        result.message = error.what();
    } catch (const DatabaseError& error) {
        db_.reset();
        spoolLock_.reset();
        result.status = error.unreachable() ? OpenStatus::Unreachable : OpenStatus::Failed;
        result.message = error.what();
    }
    return result;
}

// Answers whether new chips may start. Without a reserveRoom function, or with a room of 0, there
// is nothing to reserve and the answer is yes.
bool ProductionRecord::keepRoom() {
    if (!settings_.reserveRoom || settings_.spoolRoom == 0) {
        return true;
    }
    // The reason is kept in noRoom_, because some callers ignore the result and the text is then
    // read through noRoom(). A later success clears it.
    if (const std::error_code error = settings_.reserveRoom(spoolPath_, settings_.spoolRoom)) {
        noRoom_ = "на диске нет места для буфера " + spoolPath_ + " (нужно " +
                  std::to_string(settings_.spoolRoom / 1024) + " КиБ на записи микросхем в работе): " +
                  error.message() + "; новые микросхемы не начинаются";
        return false;
    }
    noRoom_.clear();
    return true;
}

// Not empty from a failed keepRoom() until one that succeeds.
std::string ProductionRecord::noRoom() const {
    const std::lock_guard lock(mutex_);
    return noRoom_;
}

// Guards against writing one station's chips into the records of another, or into a different
// database. False is returned only when an owner is named, which is why open() may read
// pending.owner in its message.
bool ProductionRecord::ownsSpool(const SpoolContents& contents) const {
    if (!contents.owner) {
        return true; // a spool of a program that named no owner yet
    }
    // The database may be recorded by its identity or by the name in settings_.database, and
    // either is accepted. An empty setting is skipped so that it cannot match an owner with an
    // empty name.
    return contents.owner->station == station_.name &&
           (contents.owner->database == identity_ ||
            (!settings_.database.empty() && contents.owner->database == settings_.database));
}

// Brings in records left under other file names and adds the counts to the caller's. Each file is
// locked only while it is replayed.
void ProductionRecord::flushOlderSpools(Flushed& flushed) {
    for (const std::string& path : settings_.olderSpools) {
        std::error_code error;
        // The current spool is already locked and flushed. For a missing file file_size returns
        // its largest value and sets error, so the test for error must follow the call.
        if (path == spoolPath_ || std::filesystem::file_size(path, error) == 0 || error) {
            continue;
        }
        const SpoolLock lock(path);
        if (!lock.problem().empty() || !ownsSpool(ReadSpool(path))) {
            continue; // held by an older program that still runs, or not this database's
        }
        Flushed older = flushSpoolAt(path);
        flushed.records += older.records;
        flushed.unreadable += older.unreadable;
        flushed.conflicts.insert(flushed.conflicts.end(), older.conflicts.begin(), older.conflicts.end());
    }
}

// Leases of all stations have to be compared on one clock. With PostgreSQL that is the server's,
// so a computer whose clock is wrong cannot expire another's lease; with SQLite it is this
// computer's own.
std::int64_t ProductionRecord::leaseNow() {
    if (!db_ || db_->engine() != Engine::Postgres) {
        return seconds();
    }
    // The lease columns hold whole seconds.
    const std::int64_t server =
        db_->query("SELECT CAST(floor(extract(epoch from now())) AS BIGINT)").at(0).integer(0);
    // The shift is added to every reading taken from the server, so leases are written and
    // compared with the same offset.
    return server + (settings_.serverShift ? settings_.serverShift().count() : 0);
}

// Claims the name or reports it busy. For a known name FOR UPDATE makes a second start wait for
// the first one's commit, after which it reads the fresh lease. For a new name there is no row to
// lock, so the unique name decides.
void ProductionRecord::registerStation(OpenResult& result) {
    Transaction transaction(*db_);
    const std::string lockClause = db_->engine() == Engine::Postgres ? " FOR UPDATE" : "";
    const std::vector<Row> found = db_->query(
        "SELECT id, host, pid, alive_until FROM stations WHERE name = $1" + lockClause, {station_.name});
    const std::int64_t nowSeconds = leaseNow();
    const std::int64_t aliveUntil = nowSeconds + settings_.lease.count();
    if (found.empty()) {
        // Two stations of one name that start at once: the second finds the name taken.
        const std::vector<Row> inserted = db_->query(
            "INSERT INTO stations (name, host, pid, alive_until, first_seen, last_start, generation)"
            " VALUES ($1, $2, $3, $4, $5, $5, 1) ON CONFLICT (name) DO NOTHING RETURNING id",
            {station_.name, station_.host, station_.pid, aliveUntil, now()});
        // ON CONFLICT DO NOTHING returns no row when another start inserted the name first; the
        // lease and the id are then that start's, not ours.
        if (inserted.empty()) {
            result.status = OpenStatus::StationBusy;
            result.message =
                "станция «" + station_.name +
                "» уже работает: она запущена одновременно с этой; " + settings_.renameAdvice;
            return;
        }
        stationId_ = inserted.at(0).integer(0);
        generation_ = 1;
        transaction.commit();
        return;
    }
    const Row& row = found.front();
    const std::int64_t id = row.integer(0);
    const std::string host = row.text(1);
    const std::int64_t pid = row.integer(2);
    // The lease alone decides for other computers, since a pid means something only on its own
    // host. With alive_until 1060 and the time 1000 the name is busy, and the message asks for 60
    // seconds.
    bool alive = row.integer(3) > nowSeconds;
    if (alive && host == station_.host && !ProcessAlive(pid)) {
        alive = false; // killed on this computer: its lease need not run out first
    }
    if (alive) {
        result.status = OpenStatus::StationBusy;
        result.message = "станция «" + station_.name + "» уже работает (компьютер " + host + ", процесс " +
                         std::to_string(pid) + "); если она остановлена, повторите через " +
                         std::to_string(row.integer(3) - nowSeconds) +
                         " с или " + settings_.renameAdvice;
        return;
    }
    // The raised generation is how an earlier start learns that it was replaced: it still holds
    // the old number, and checkGeneration() compares the two. RETURNING gives the new value from
    // the same statement.
    generation_ = db_->query("UPDATE stations SET host = $1, pid = $2, alive_until = $3, last_start = $4,"
                             " generation = generation + 1 WHERE id = $5 RETURNING generation",
                             {station_.host, station_.pid, aliveUntil, now(), id})
                      .at(0)
                      .integer(0);
    // Set only after the claim has gone through; the later statements name this station by it.
    stationId_ = id;
    transaction.commit();
}

// Runs at the end of open(), when this start has reserved nothing yet, so each number still
// reserved for the station belongs to an earlier start. Those with a spooled record were committed
// by the flush before.
void ProductionRecord::burnWhatThePreviousLifeHeld(OpenResult& result) {
    const std::vector<Row> held = db_->query("SELECT pool_id, value FROM serial_numbers WHERE station_id = "
                                             "$1 AND state = 'reserved' ORDER BY value",
                                             {stationId_});
    if (held.empty()) {
        return;
    }
    // A recovered chip needs a run to belong to, and the station's latest is the one that was
    // interrupted, as this start has not called startRun() yet. MAX over no rows gives one row
    // with NULL, hence the isNull test below.
    const std::vector<Row> lastRun =
        db_->query("SELECT MAX(id) FROM runs WHERE station_id = $1", {stationId_});
    for (const Row& row : held) {
        const SerialNumber number{row.integer(0), row.integer(1)};
        std::optional<ChipRecord> evidence;
        if (settings_.localEvidence && !lastRun.empty() && !lastRun.front().isNull(0)) {
            const std::vector<Row> pool =
                db_->query("SELECT spec FROM serial_pools WHERE id = $1", {number.pool});
            if (!pool.empty()) {
                // The evidence is asked for by number, pool spec and database identity, so that
                // the same number in another pool or database is not taken for this one.
                evidence = settings_.localEvidence(number, pool.front().text(0), identity_);
            }
        }
        if (evidence) {
            // Killed between its journal and the database: the chip passed, and the number is its.
            evidence->key = "recovered/" + std::to_string(stationId_) + "/" + std::to_string(number.pool) +
                            "/" + std::to_string(number.value);
            // The key above is built from station, pool and value, as in "recovered/3/7/1001", so
            // the same chip gets the same key each time and is not inserted twice. Passed and
            // serial are set so that store() commits the number.
            evidence->run = lastRun.front().integer(0);
            evidence->passed = true;
            evidence->serial = number;
            std::string heldBy;
            // New and Known both mean that the chip is on record. After a conflict the number
            // belongs to another chip, and the code goes on to burn the reservation.
            if (store(*evidence, heldBy) != Stored::Conflict) {
                result.recovered.push_back(number);
                continue;
            }
        }
        // No trace of the chip it was held for: its fate is unknown, and the number is never issued again.
        db_->query("UPDATE serial_numbers SET state = 'burned', changed = $1"
                   " WHERE pool_id = $2 AND value = $3 AND station_id = $4 AND state = 'reserved'",
                   {now(), number.pool, number.value, stationId_});
        result.burned.push_back(number);
    }
}

// The run and its files go in as one transaction, so a run is not seen with half of its files.
// Unlike reserve(), it reports failure by throwing.
std::int64_t ProductionRecord::startRun(const RunInfo& run) {
    const std::lock_guard lock(mutex_);
    if (!db_) {
        throw DatabaseError("нет соединения с базой данных", true);
    }
    try {
        Transaction transaction(*db_);
        // The lot is looked up in the same statement, as the latest start for the job id at this
        // moment; a later lot start does not move the run.
        const std::int64_t id =
            db_->query("INSERT INTO runs (station_id, started, user_name, command_line, chip, job, job_id, lot_id)"
                       " VALUES ($1, $2, $3, $4, $5, $6, $7,"
                       " (SELECT MAX(id) FROM lot_starts WHERE job_id = $7)) RETURNING id",
                       {stationId_, now(), run.user, run.commandLine, run.chip, OrNull(run.job),
                        OrNull(run.jobId)})
                .at(0)
                .integer(0);
        for (const RunFile& file : run.files) {
            std::array<char, 16> crc{};
            // Eight lower-case hex digits with leading zeros: 0xBEEF is stored as 0000beef. The
            // text has to keep one form, because sums are compared as text.
            std::snprintf(crc.data(), crc.size(), "%08x", file.crc32);
            db_->query(
                "INSERT INTO run_files (run_id, action, path, crc32, sha256) VALUES ($1, $2, $3, $4, $5)",
                {id, file.action, file.path, std::string(crc.data()), OrNull(file.sha256)});
        }
        transaction.commit();
        return id;
    } catch (const DatabaseError& error) {
        // Only a lost server ends the connection. After another error db_ stays and later calls go
        // on using it.
        if (error.unreachable()) {
            goOffline();
        }
        throw;
    }
}

// Shared frame of the calls that only pass work to a function over the database: lock, check the
// connection, go offline if the server is lost, and rethrow. The call runs with mutex_ held, so it
// must not enter this object's locking methods.
template <typename Call> auto ProductionRecord::withDatabase(Call call) {
    const std::lock_guard lock(mutex_);
    if (!db_) {
        throw DatabaseError("нет соединения с базой данных", true);
    }
    try {
        return call(*db_);
    } catch (const DatabaseError& error) {
        if (error.unreachable()) {
            goOffline();
        }
        throw;
    }
}

std::optional<Release> ProductionRecord::release(const std::string& job) {
    return withDatabase([&](Database& database) { return FindRelease(database, job); });
}

std::int64_t ProductionRecord::goodInLot(const std::string& job) {
    return withDatabase([&](Database& database) { return GoodChipsInLot(database, job); });
}

// The lot is recorded under the station's name rather than its id.
LotStart ProductionRecord::startLot(const std::string& job, const std::string& user) {
    return withDatabase([&](Database& database) { return RecordLotStart(database, job, user, station_.name); });
}

// Finds or creates the pool and returns the id that reserve() takes.
std::int64_t ProductionRecord::pool(const PoolSpec& spec) {
    const std::lock_guard lock(mutex_);
    if (!db_) {
        throw DatabaseError("нет соединения с базой данных", true);
    }
    // The columns are signed 64-bit, so a larger start or step would turn negative in the casts
    // below. The check comes before the transaction opens.
    if (spec.start > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        spec.step > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        throw DatabaseError("серийные номера в базе данных не больше 9223372036854775807", false);
    }
    try {
        Transaction transaction(*db_);
        // Stations may ask for the same new pool at once. DO NOTHING lets the first insert stand
        // and keeps the next_value of a pool already in use, and the SELECT after it finds the id
        // in either case. A new pool begins with next_value equal to its start.
        db_->query("INSERT INTO serial_pools (spec, address, length, start_value, step, next_value)"
                   " VALUES ($1, $2, $3, $4, $5, $4) ON CONFLICT (spec) DO NOTHING",
                   {spec.name(), std::int64_t{spec.address}, std::int64_t{spec.length},
                    static_cast<std::int64_t>(spec.start), static_cast<std::int64_t>(spec.step)});
        const std::int64_t id =
            db_->query("SELECT id FROM serial_pools WHERE spec = $1", {spec.name()}).at(0).integer(0);
        transaction.commit();
        return id;
    } catch (const DatabaseError& error) {
        if (error.unreachable()) {
            goOffline();
        }
        throw;
    }
}

// Tells whether this start is still the latest under its name. The answer no is final: superseded_
// is not cleared again. A missing stations row is not taken as a replacement here.
bool ProductionRecord::checkGeneration() {
    if (superseded_) {
        return false;
    }
    const std::vector<Row> rows =
        db_->query("SELECT generation, host, pid FROM stations WHERE id = $1", {stationId_});
    if (!rows.empty() && rows.front().integer(0) != generation_) {
        superseded_ = true;
        supersededBy_ = rows.front().text(1) + ", процесс " + rows.front().text(2);
    }
    return !superseded_;
}

bool ProductionRecord::superseded() const {
    const std::lock_guard lock(mutex_);
    return superseded_;
}

// Meaningful only once superseded() is true, since supersededBy_ is filled in when the replacement
// is noticed.
std::string ProductionRecord::supersededMessage() const {
    const std::lock_guard lock(mutex_);
    return "станция «" + station_.name + "» запущена заново, пока этот запуск был без связи (компьютер " +
           supersededBy_ + "): этот запуск записал свои микросхемы и больше не берёт новые";
}

// Issues one number: the lowest returned one if there is any, else the pool's next. Errors come
// back as a status, not as an exception. The number may be filled in before a step that fails, so
// a caller must look at it only when the status is Reserved.
ReserveResult ProductionRecord::reserve(std::int64_t pool) {
    const std::lock_guard lock(mutex_);
    ReserveResult result;
    if (superseded_) {
        result.status = ReserveStatus::Superseded;
        return result;
    }
    if (!db_) {
        result.status = ReserveStatus::Unreachable;
        result.message = "нет соединения с базой данных";
        return result;
    }
    try {
        Transaction transaction(*db_);
        // The pool row is the lock that puts the stations in a queue; SQLite's write lock, taken by
        // the transaction itself, does the same for its one file.
        const std::string lockClause = db_->engine() == Engine::Postgres ? " FOR UPDATE" : "";
        // pool must be an id that pool() returned, since at(0) expects the row to exist. The lock
        // is held to the end of the transaction, so two stations cannot read the same next_value.
        const Row poolRow =
            db_->query("SELECT next_value, step, length FROM serial_pools WHERE id = $1" + lockClause, {pool})
                .at(0);
        // Asked before anything is changed, so a replaced start neither takes a number nor burns
        // others.
        if (!checkGeneration()) {
            result.status = ReserveStatus::Superseded;
            return result;
        }
        const std::int64_t nowSeconds = leaseNow();
        const std::string stamp = now();
        // Covers the whole pool, whichever station held the number. A holder that went silent may
        // have written it to a chip, so it is burned rather than issued again; store() can still
        // commit it if that chip's record turns up.
        db_->query("UPDATE serial_numbers SET state = 'burned', changed = $1"
                   " WHERE pool_id = $2 AND state = 'reserved' AND lease_until < $3",
                   {stamp, pool, nowSeconds});
        const std::int64_t leaseUntil = nowSeconds + settings_.lease.count();
        // Returned numbers come from failed chips and are used up first, lowest value first, which
        // keeps gaps out of the sequence.
        const std::vector<Row> returned = db_->query("SELECT value FROM serial_numbers WHERE pool_id = $1 "
                                                     "AND state = 'returned' ORDER BY value LIMIT 1",
                                                     {pool});
        if (!returned.empty()) {
            result.number = {pool, returned.front().integer(0)};
            db_->query("UPDATE serial_numbers SET state = 'reserved', station_id = $1, lease_until = $2,"
                       " changed = $3 WHERE pool_id = $4 AND value = $5",
                       {stationId_, leaseUntil, stamp, pool, result.number.value});
        } else {
            const auto next = static_cast<std::uint64_t>(poolRow.integer(0));
            const auto step = static_cast<std::uint64_t>(poolRow.integer(1));
            const std::int64_t length = poolRow.integer(2);
            // The largest value that fits the field: 2 bytes give (1 << 16) - 1 = 65535. From 8
            // bytes on the shift would reach 64 bits, which is undefined, so the limit is that of
            // the signed column.
            const std::uint64_t limit =
                length >= 8 ? static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
                            : (std::uint64_t{1} << (8 * length)) - 1;
            if (next > limit) {
                result.status = ReserveStatus::Exhausted;
                result.message = "серийные номера пула исчерпаны: " + std::to_string(next) +
                                 " не помещается в " + std::to_string(length) + " байт";
                return result;
            }
            result.number = {pool, static_cast<std::int64_t>(next)};
            // A plain INSERT: a number is added to the table once, and after that only its state
            // changes.
            db_->query("INSERT INTO serial_numbers (pool_id, value, state, station_id, lease_until, changed)"
                       " VALUES ($1, $2, 'reserved', $3, $4, $5)",
                       {pool, result.number.value, stationId_, leaseUntil, stamp});
            // Past the limit the pool stays at its end: nothing more to issue.
            const std::uint64_t following = next > limit - step ? limit + 1 : next + step;
            // For a pool of 1 byte with step 10, issuing 250 tests 250 > 245 and stores 256; the
            // next call finds 256 > 255 and answers Exhausted.
            db_->query("UPDATE serial_pools SET next_value = $1 WHERE id = $2",
                       {static_cast<std::int64_t>(std::min<std::uint64_t>(
                            following, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))),
                        pool});
        }
        // The status is set only after the commit, so a commit that fails is not reported as a
        // reservation.
        transaction.commit();
        result.status = ReserveStatus::Reserved;
    } catch (const DatabaseError& error) {
        result.status = error.unreachable() ? ReserveStatus::Unreachable : ReserveStatus::Failed;
        result.message = error.what();
        if (error.unreachable()) {
            goOffline();
        }
    }
    return result;
}

// Writes one chip and settles its number in the same transaction, so the two cannot disagree. The
// record key makes a repeat harmless: a record replayed from the spool is answered with Known.
// heldBy is filled in only for Conflict.
ProductionRecord::Stored ProductionRecord::store(const ChipRecord& record, std::string& heldBy) {
    Transaction transaction(*db_);
    // Only a passed chip keeps its number. For a failed one the chip row gets NULL for pool and
    // serial, and the number is given back below.
    const bool numbered = record.passed && record.serial.has_value();
    std::string crc;
    if (record.flashCrc) {
        std::array<char, 16> text{};
        std::snprintf(text.data(), text.size(), "%08x", *record.flashCrc);
        crc = text.data();
    }
    if (numbered) {
        // Already on a chip under another key: recovered from the journal first (the same chip: its
        // time and sum), or another chip with the same number, which must not block the rest.
        const std::vector<Row> holder = db_->query(
            "SELECT c.record_key, c.time, COALESCE(c.flash_crc32, ''), s.name FROM chips c"
            " JOIN stations s ON s.id = c.station_id WHERE c.pool_id = $1 AND c.serial = $2",
            {record.serial->pool, record.serial->value});
        // A holder with the same key is this very record written earlier; it goes on to the
        // INSERT, which finds the key and ends as Known.
        if (!holder.empty() && holder.front().text(0) != record.key) {
            if (holder.front().text(1) == record.time && holder.front().text(2) == crc) {
                transaction.commit();
                return Stored::Known;
            }
            heldBy = "микросхема станции «" + holder.front().text(3) + "» от " + holder.front().text(1) +
                     (holder.front().text(2).empty() ? "" : ", CRC " + holder.front().text(2));
            // Nothing has been written at this point; the caller puts the record aside.
            return Stored::Conflict;
        }
    }
    // A record keeps the generation it was made under, even when a later start replays it from the
    // spool. The current one fills in for 0, and if both are 0 the column stays NULL.
    const std::vector<Row> inserted = db_->query(
        "INSERT INTO chips (record_key, run_id, station_id, adapter, time, chip, signature, actions, passed,"
        " flash_crc32, pool_id, serial, generation) VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, "
        "$12, $13)"
        " ON CONFLICT (record_key) DO NOTHING RETURNING id",
        {record.key, record.run, stationId_, record.adapter, record.time, record.chip, record.signature,
         record.actions, std::int64_t{record.passed ? 1 : 0}, record.flashCrc ? SqlValue(crc) : SqlValue(),
         OptionalNumber(numbered, numbered ? record.serial->pool : 0),
         OptionalNumber(numbered, numbered ? record.serial->value : 0),
         OptionalNumber(record.generation != 0 || generation_ != 0,
                        record.generation != 0 ? record.generation : generation_)});
    if (inserted.empty()) {
        transaction.commit(); // written before, from the spool: nothing more to do
        return Stored::Known;
    }
    if (record.serial) {
        const std::int64_t chipId = inserted.front().integer(0);
        if (record.passed) {
            // A number whose lease ran out was burned, yet it is on this chip and on no other.
            const std::vector<Row> committed = db_->query(
                "UPDATE serial_numbers SET state = 'committed', chip_id = $1, lease_until = NULL, changed = "
                "$2"
                " WHERE pool_id = $3 AND value = $4 AND station_id = $5 AND state IN ('reserved', 'burned')"
                " RETURNING value",
                {chipId, now(), record.serial->pool, record.serial->value, stationId_});
            // No row means the number is in another state or under another station. The throw
            // comes before the commit, so the chip is not left recorded without its number.
            if (committed.empty()) {
                throw DatabaseError("серийный номер " + std::to_string(record.serial->value) +
                                        " не числится за этой станцией",
                                    false);
            }
        } else {
            // Only a number still reserved here goes back. One burned in the meantime stays
            // burned, although this chip failed.
            db_->query(
                "UPDATE serial_numbers SET state = 'returned', station_id = NULL, lease_until = NULL,"
                " changed = $1 WHERE pool_id = $2 AND value = $3 AND station_id = $4 AND state = 'reserved'",
                {now(), record.serial->pool, record.serial->value, stationId_});
        }
    }
    transaction.commit();
    return Stored::New;
}

// Records a chip whose number another chip already holds, in the table and in a file beside the
// spool, and returns the operator's message. record.serial must be set, which a Conflict from
// store() ensures.
std::string ProductionRecord::setConflictAside(const ChipRecord& record, const std::string& heldBy) {
    {
        // The block ends the transaction before the file is touched. The key allows a repeat after
        // the file step failed: the row is then simply there already.
        Transaction transaction(*db_);
        db_->query("INSERT INTO serial_conflicts (record_key, station_id, pool_id, serial, time, record, held_by,"
                   " noted) VALUES ($1, $2, $3, $4, $5, $6, $7, $8) ON CONFLICT (record_key) DO NOTHING",
                   {record.key, stationId_, record.serial->pool, record.serial->value, record.time,
                    SpoolLine(record), heldBy, now()});
        transaction.commit();
    }
    // Thrown as not unreachable, because the disk is at fault and the connection need not be
    // dropped. finish() then puts the record in the spool instead.
    if (const std::error_code error = KeepConflict(spoolPath_, record)) {
        throw DatabaseError("запись микросхемы с серийным номером " + std::to_string(record.serial->value) +
                                ", который уже носит другая микросхема, не отложена в " +
                                ConflictsPath(spoolPath_) + ": " + error.message(),
                            false);
    }
    // Counted only when both copies are written.
    ++conflicts_;
    return "серийный номер " + std::to_string(record.serial->value) + " уже записан за другой микросхемой (" +
           heldBy + "): запись микросхемы от " + record.time + " отложена в " + ConflictsPath(spoolPath_) +
           " — на двух микросхемах один номер, проверьте их";
}

// Finds a place for the record of each finished chip: the database, the conflict file or the
// spool. Lost is returned only when the spool cannot be written either. It works after a
// replacement too, since the chip exists whoever holds the name.
FinishResult ProductionRecord::finish(const ChipRecord& chip) {
    const std::lock_guard lock(mutex_);
    FinishResult result;
    ChipRecord record = chip;
    // Stamped before anything is written, so that a spooled record does not take on the generation
    // of a later start that replays it.
    if (record.generation == 0) {
        record.generation = generation_;
    }
    std::string refusal; // the database will not take it whatever the wait
    if (db_) {
        try {
            std::string heldBy;
            if (store(record, heldBy) != Stored::Conflict) {
                result.status = FinishStatus::Stored;
                return result;
            }
            result.status = FinishStatus::Refused;
            result.message = setConflictAside(record, heldBy);
            return result;
        } catch (const DatabaseError& error) {
            // An outage and a refusal both lead to the spool, but only an outage drops the
            // connection. A refusal is kept in its own string, so the final status can be Refused
            // and not Spooled.
            if (error.unreachable()) {
                goOffline();
                result.message = error.what();
            } else {
                refusal = error.what();
            }
        }
    }
    // Written along with the record so that ownsSpool() can later tell whose file it is.
    const SpoolOwner owner{identity_, station_.name};
    if (const std::error_code error = AppendToSpool(spoolPath_, record, &owner)) {
        result.status = FinishStatus::Lost;
        result.message = (refusal.empty() ? "база данных недоступна" : "база данных не приняла запись (" + refusal + ")") +
                         ", и буфер " + spoolPath_ + " не записан: " + error.message();
        return result;
    }
    ++spooled_;
    (void)keepRoom(); // for the next chips in hand; without it, no further chip starts
    // The record is kept, yet the operator must hear of it, because waiting for the server will
    // not help here.
    if (!refusal.empty()) {
        result.status = FinishStatus::Refused;
        result.message = "база данных не приняла запись: " + refusal + "; запись сохранена в буфер " + spoolPath_;
        return result;
    }
    result.status = FinishStatus::Spooled;
    return result;
}

ProductionRecord::Flushed ProductionRecord::flushSpool() {
    return flushSpoolAt(spoolPath_);
}

// Replays a whole file and clears it only at the end. If the server is lost midway the file stays
// as it was, and the next replay meets the records already stored as Known. The caller must hold
// the file's lock.
ProductionRecord::Flushed ProductionRecord::flushSpoolAt(const std::string& path) {
    const SpoolContents pending = ReadSpool(path);
    // Only the current spool drives spooled_ and the reserved room; older files have no part in
    // either.
    const bool own = path == spoolPath_;
    Flushed flushed;
    int left = static_cast<int>(pending.records.size());
    if (own) {
        // Counted down record by record: of 5 records with a failure at the third, spooled_ stays
        // at 3.
        spooled_ = left; // what is still missing from the database, whatever happens below
    }
    for (const ChipRecord& record : pending.records) {
        std::string heldBy;
        // A conflict is put aside and the loop goes on, so one doubled number does not hold back
        // the records after it.
        if (store(record, heldBy) == Stored::Conflict) {
            flushed.conflicts.push_back(setConflictAside(record, heldBy));
        } else {
            ++flushed.records;
        }
        if (own) {
            spooled_ = --left;
        }
    }
    if (!pending.unreadableLines.empty()) {
        // Must come before ClearSpool, which would otherwise destroy the only copy of these lines.
        // If they cannot be put aside the throw leaves the spool uncleared.
        if (const std::error_code error = SetAside(path, pending.unreadableLines)) {
            throw DatabaseError("строки буфера " + path + ", которые не прочитать, не отложены в " +
                                    SetAsidePath(path) + ": " + error.message(),
                                false);
        }
        flushed.unreadable = static_cast<int>(pending.unreadableLines.size());
        setAside_ += flushed.unreadable;
    }
    // A file that names only an owner is cleared too. If clearing fails the records are in the
    // database already, and their keys keep a later replay from doubling them.
    if (!pending.records.empty() || pending.unreadable > 0 || pending.owner) {
        if (const std::error_code error = ClearSpool(path)) {
            throw DatabaseError("буфер " + path + " записан в базу данных, но не очищен: " + error.message(),
                                false);
        }
        if (own) {
            (void)keepRoom(); // emptying the file gave its room back
        }
    }
    return flushed;
}

// Also useful while online: records that were refused wait in the spool, and this call tries them
// again over the existing connection.
ReconnectResult ProductionRecord::reconnect() {
    const std::lock_guard lock(mutex_);
    ReconnectResult result;
    try {
        if (!db_) {
            db_ = connect_();
        }
        // What it did while cut off is a fact about chips: written whoever holds the name now.
        const Flushed flushed = flushSpool();
        result.flushed = flushed.records;
        result.unreadableSpoolLines = flushed.unreadable;
        result.conflicts = flushed.conflicts;
        // Written only after the flush has gone through, so an outage that is not really over
        // keeps its first start time and gets no row yet.
        if (offlineSince_) {
            db_->query("INSERT INTO database_outages (station_id, began, ended) VALUES ($1, $2, $3)",
                       {stationId_, *offlineSince_, now()});
            offlineSince_.reset();
        }
        noteReplay(flushed.records);
        // A replaced start does not renew the lease. The generation in the WHERE covers a
        // replacement that happens between the check and this update.
        if (checkGeneration()) {
            db_->query("UPDATE stations SET alive_until = $1 WHERE id = $2 AND generation = $3",
                       {leaseNow() + settings_.lease.count(), stationId_, generation_});
        }
        result.superseded = superseded_;
        result.online = true;
    } catch (const DatabaseError& error) {
        // Here every database error drops the connection, not just a lost server, so the next
        // attempt begins with a fresh one.
        goOffline();
        result.message = error.what();
    }
    return result;
}

// Called by LeaseKeeper at each interval. While offline it does nothing, so the leases may run
// out; store() still accepts a number burned that way.
void ProductionRecord::renewLeases() {
    const std::lock_guard lock(mutex_);
    if (!db_) {
        return;
    }
    try {
        const std::int64_t until = leaseNow() + settings_.lease.count();
        // The UPDATE is also the check: no returned row means that the generation has moved on.
        // checkGeneration() is then called for the name of the replacement, and once superseded_
        // is set the UPDATE is not even sent.
        if (superseded_ || db_->query("UPDATE stations SET alive_until = $1 WHERE id = $2 AND generation = $3"
                                      " RETURNING id",
                                      {until, stationId_, generation_})
                               .empty()) {
            (void)checkGeneration();
            superseded_ = true; // its numbers in work are the newer start's business now
            return;
        }
        // The numbers get the same end as the station, so reserve() on other stations does not
        // burn what is still in work here.
        db_->query("UPDATE serial_numbers SET lease_until = $1 WHERE station_id = $2 AND state = 'reserved'",
                   {until, stationId_});
    } catch (const DatabaseError& error) {
        // Other errors are passed over, as there is no caller to tell; the next interval tries
        // again.
        if (error.unreachable()) {
            goOffline();
        }
    }
}

// Ends the lease so that the next start need not wait, then lets go of the connection and the
// spool. Without a connection only the spool lock is released. Records still in the spool stay
// there for the next open().
void ProductionRecord::close() {
    const std::lock_guard lock(mutex_);
    if (!db_) {
        spoolLock_.reset();
        return;
    }
    try {
        // The generation keeps a replaced start from ending the lease of the one that took its
        // name.
        db_->query("UPDATE stations SET alive_until = 0 WHERE id = $1 AND pid = $2 AND generation = $3",
                   {stationId_, station_.pid, generation_});
    } catch (const DatabaseError&) {
        // Its lease runs out by itself.
    }
    db_.reset();
    spoolLock_.reset();
}

// Counts conflicts put aside since this object was made, from finished chips and replays alike.
int ProductionRecord::conflicts() const {
    const std::lock_guard lock(mutex_);
    return conflicts_;
}

std::string ProductionRecord::identity() const {
    const std::lock_guard lock(mutex_);
    return identity_;
}

// Counts the unreadable lines put aside, those of older spools included.
int ProductionRecord::setAside() const {
    const std::lock_guard lock(mutex_);
    return setAside_;
}

// Tells whether a connection is held, not whether the server answers: a lost server is noticed
// only by the next statement.
bool ProductionRecord::online() const {
    const std::lock_guard lock(mutex_);
    return db_ != nullptr;
}

// Records still waiting in the current spool file; older files are not counted.
int ProductionRecord::spooled() const {
    const std::lock_guard lock(mutex_);
    return spooled_;
}

std::int64_t ProductionRecord::stationId() const {
    const std::lock_guard lock(mutex_);
    return stationId_;
}

// Renews the leases in the background while chips are worked on. The thread starts inside the
// initializer, so the mutex, the condition and stop_ must be constructed before thread_. record
// must outlive this object, and interval must be well below the lease, or it would run out between
// two renewals.
LeaseKeeper::LeaseKeeper(ProductionRecord& record, std::chrono::milliseconds interval)
    : thread_([this, &record, interval] {
          std::unique_lock lock(mutex_);
          // wait_for gives the value of stop_, so a time-out means renew and a stop ends the loop.
          // The first renewal comes one interval after the start, as open() has just set the
          // lease.
          while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
              // Released during the renewal, which may wait long for the server, so that the
              // destructor can set stop_ meanwhile.
              lock.unlock();
              record.renewLeases();
              lock.lock();
          }
      }) {}

LeaseKeeper::~LeaseKeeper() {
    {
        // Set under the mutex, so the change cannot fall between the thread's check of stop_ and
        // its going to sleep, where the notification would be missed.
        const std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_all();
    // Waits for a renewal in progress to finish, so the thread does not touch record or these
    // members after they are gone.
    thread_.join();
}

} // namespace strizh::production
