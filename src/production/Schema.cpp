#include "production/Schema.h"

#include <array>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace strizh::production {
namespace {

// "{id}" stands for the engine's own spelling of a generated key; nothing else varies.
constexpr std::array<std::string_view, 7> kVersion1 = {
    "CREATE TABLE stations (id {id}, name TEXT NOT NULL UNIQUE, host TEXT NOT NULL, pid BIGINT NOT NULL,"
    " alive_until BIGINT NOT NULL, first_seen TEXT NOT NULL, last_start TEXT NOT NULL)",
    "CREATE TABLE runs (id {id}, station_id BIGINT NOT NULL REFERENCES stations(id), started TEXT NOT NULL,"
    " user_name TEXT NOT NULL, command_line TEXT NOT NULL, chip TEXT NOT NULL)",
    "CREATE TABLE run_files (run_id BIGINT NOT NULL REFERENCES runs(id), action TEXT NOT NULL,"
    " path TEXT NOT NULL, crc32 TEXT NOT NULL)",
    "CREATE TABLE serial_pools (id {id}, spec TEXT NOT NULL UNIQUE, address BIGINT NOT NULL,"
    " length INTEGER NOT NULL, start_value BIGINT NOT NULL, step BIGINT NOT NULL, next_value BIGINT NOT "
    "NULL)",
    "CREATE TABLE chips (id {id}, record_key TEXT NOT NULL UNIQUE, run_id BIGINT NOT NULL REFERENCES "
    "runs(id),"
    " station_id BIGINT NOT NULL REFERENCES stations(id), time TEXT NOT NULL, chip TEXT NOT NULL,"
    " signature TEXT NOT NULL, actions TEXT NOT NULL, passed INTEGER NOT NULL, flash_crc32 TEXT,"
    " pool_id BIGINT REFERENCES serial_pools(id), serial BIGINT)",
    // state: reserved (held by a station for the chip in work, until lease_until), committed (on a
    // passed chip), returned (free for the next chip), burned (never issued again).
    "CREATE TABLE serial_numbers (pool_id BIGINT NOT NULL REFERENCES serial_pools(id), value BIGINT NOT NULL,"
    " state TEXT NOT NULL, station_id BIGINT REFERENCES stations(id), lease_until BIGINT,"
    " chip_id BIGINT REFERENCES chips(id), changed TEXT NOT NULL, PRIMARY KEY (pool_id, value))",
    "CREATE INDEX serial_numbers_state ON serial_numbers (pool_id, state)",
};

constexpr std::array<std::string_view, 3> kVersion2 = {
    "ALTER TABLE chips ADD COLUMN adapter TEXT NOT NULL DEFAULT ''",
    "CREATE INDEX chips_time ON chips (time)",
    "CREATE UNIQUE INDEX chips_serial ON chips (pool_id, serial)",
};

// Each start of a station is a generation; each chip record says which one wrote it.
constexpr std::array<std::string_view, 2> kVersion3 = {
    "ALTER TABLE stations ADD COLUMN generation BIGINT NOT NULL DEFAULT 0",
    "ALTER TABLE chips ADD COLUMN generation BIGINT",
};

// A run that follows a job file keeps the job, and every input file its SHA-256.
constexpr std::array<std::string_view, 2> kVersion4 = {
    "ALTER TABLE runs ADD COLUMN job TEXT",
    "ALTER TABLE run_files ADD COLUMN sha256 TEXT",
};

// The database's own identity, random, made once: a spool and a journal line name their database by
// it, whichever address reached it. Records that met a number another chip already carries.
constexpr std::array<std::string_view, 2> kVersion5 = {
    "ALTER TABLE strizh_schema ADD COLUMN database_id TEXT",
    "CREATE TABLE serial_conflicts (id {id}, record_key TEXT NOT NULL UNIQUE, station_id BIGINT NOT NULL"
    " REFERENCES stations(id), pool_id BIGINT NOT NULL REFERENCES serial_pools(id), serial BIGINT NOT NULL,"
    " time TEXT NOT NULL, record TEXT NOT NULL, held_by TEXT NOT NULL, noted TEXT NOT NULL)",
};

// A job runs on a station that asks for it only once released: its identity (the SHA-256 of the
// job file's bytes) with who released it and when, by the server's clock. One row per identity and
// no generated key, so that releasing can be limited to one role by a GRANT on this table alone.
// A lot of a job counts its good chips from its last start; a run keeps its job's identity and the
// lot it counts toward, so that the chips of every station join to both.
constexpr std::array<std::string_view, 7> kVersion6 = {
    "CREATE TABLE releases (job_id TEXT PRIMARY KEY, name TEXT NOT NULL, released TEXT NOT NULL,"
    " released_by TEXT NOT NULL)",
    "CREATE TABLE lot_starts (id {id}, job_id TEXT NOT NULL, started TEXT NOT NULL, started_by TEXT NOT NULL,"
    " station TEXT NOT NULL)",
    "ALTER TABLE runs ADD COLUMN job_id TEXT",
    "ALTER TABLE runs ADD COLUMN lot_id BIGINT",
    "CREATE INDEX lot_starts_job ON lot_starts (job_id)",
    "CREATE INDEX runs_job ON runs (job_id, lot_id)",
    "CREATE INDEX chips_run ON chips (run_id)",
};

// When a station had lost the database and when it had it back, and when it wrote its spool into
// it and how many records: the shift report shows them on the chips' time axis.
constexpr std::array<std::string_view, 2> kVersion7 = {
    "CREATE TABLE database_outages (id {id}, station_id BIGINT NOT NULL REFERENCES stations(id),"
    " began TEXT NOT NULL, ended TEXT NOT NULL)",
    "CREATE TABLE spool_replays (id {id}, station_id BIGINT NOT NULL REFERENCES stations(id),"
    " time TEXT NOT NULL, records BIGINT NOT NULL)",
};

std::string ForEngine(std::string_view statement, Engine engine) {
    std::string text(statement);
    const std::string id = engine == Engine::Sqlite ? "INTEGER PRIMARY KEY"
                                                    : "BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY";
    for (std::size_t at = text.find("{id}"); at != std::string::npos; at = text.find("{id}", at)) {
        text.replace(at, 4, id);
    }
    return text;
}

std::vector<std::string_view> Steps(int version) {
    if (version == 1) {
        return {kVersion1.begin(), kVersion1.end()};
    }
    if (version == 2) {
        return {kVersion2.begin(), kVersion2.end()};
    }
    if (version == 3) {
        return {kVersion3.begin(), kVersion3.end()};
    }
    if (version == 4) {
        return {kVersion4.begin(), kVersion4.end()};
    }
    if (version == 5) {
        return {kVersion5.begin(), kVersion5.end()};
    }
    if (version == 6) {
        return {kVersion6.begin(), kVersion6.end()};
    }
    return {kVersion7.begin(), kVersion7.end()};
}

// 32 hex digits from the system's random source.
std::string RandomIdentity() {
    std::array<unsigned char, 16> bytes{};
    std::ifstream random("/dev/urandom", std::ios::binary);
    random.read(reinterpret_cast<char*>(bytes.data()), bytes.size());
    if (!random) {
        // No /dev/urandom (a bare container): the library's own source.
        std::random_device device;
        for (unsigned char& byte : bytes) {
            byte = static_cast<unsigned char>(device());
        }
    }
    std::string text;
    for (const unsigned char byte : bytes) {
        constexpr std::string_view kDigits = "0123456789abcdef";
        text += kDigits[byte >> 4];
        text += kDigits[byte & 0xF];
    }
    return text;
}

bool SchemaTableExists(Database& database) {
    if (database.engine() == Engine::Postgres) {
        return !database.query("SELECT to_regclass('strizh_schema')").at(0).isNull(0);
    }
    return !database.query("SELECT name FROM sqlite_master WHERE type = 'table' AND name = 'strizh_schema'").empty();
}

int ReadVersion(Database& database) {
    const std::vector<Row> rows = database.query("SELECT version FROM strizh_schema");
    return rows.empty() ? 0 : static_cast<int>(rows.front().integer(0));
}

} // namespace

NewerSchemaError::NewerSchemaError(int found, int known)
    : std::runtime_error("база данных создана более новой версией программы (схема " + std::to_string(found) +
                         ", эта программа знает схему " + std::to_string(known) +
                         "): обновите strizh-cli на этой станции"),
      found_(found) {}

void PrepareSchema(Database& database, int target) {
    Transaction transaction(database);
    if (database.engine() == Engine::Postgres) {
        // Stations that start together on an empty server build the tables once, one after another.
        database.query("SELECT pg_advisory_xact_lock(7734001)");
    }
    // Created only when missing: a station whose role may not create tables (one that may not
    // release jobs, say) still opens a database that is set up.
    if (!SchemaTableExists(database)) {
        database.query("CREATE TABLE strizh_schema (version INTEGER NOT NULL)");
    }
    const int found = ReadVersion(database);
    if (found > kSchemaVersion) {
        throw NewerSchemaError(found, kSchemaVersion);
    }
    if (found >= target) {
        return;
    }
    for (int version = found + 1; version <= target; ++version) {
        for (const std::string_view step : Steps(version)) {
            database.query(ForEngine(step, database.engine()));
        }
    }
    if (found == 0) {
        database.query("INSERT INTO strizh_schema (version) VALUES ($1)", {std::int64_t{target}});
    } else {
        database.query("UPDATE strizh_schema SET version = $1", {std::int64_t{target}});
    }
    if (target >= 5) {
        database.query("UPDATE strizh_schema SET database_id = $1 WHERE database_id IS NULL",
                       {RandomIdentity()});
    }
    transaction.commit();
}

std::string DatabaseIdentity(Database& database) {
    const std::vector<Row> rows = database.query("SELECT database_id FROM strizh_schema");
    if (rows.empty() || rows.front().isNull(0) || rows.front().text(0).empty()) {
        throw DatabaseError("у базы данных нет своего имени (strizh_schema.database_id): её схема не наша",
                            false);
    }
    return rows.front().text(0);
}

} // namespace strizh::production
