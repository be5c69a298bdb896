#pragma once

#include "production/Database.h"
#include "production/Schema.h"

#include <cstdint>
#include <string>
#include <vector>

// A small production record written row by row: three stations, four adapters, chips that failed at
// different actions, two serial pools that write the same address (so one number is on two chips),
// a burned number and a record set aside as a conflict, a released job that st-3 runs as its lot, and
// an outage of st-1 with the replay of its spool. Times are the stations' own (UTC+3).
namespace strizh::shifttest {

inline const std::string kJobA = "{\"chip\": \"Atmega16\", \"name\": \"плата А\"}\n";
inline const std::string kJobB = "{\"chip\": \"Atmega16\", \"name\": \"плата Б\"}\n";
// Any 64 hex digits serve as the identity of job B here.
inline const std::string kJobBIdentity = std::string(56, 'b') + "00000001";
inline const std::string kPass = "erase=ok;write-flash=ok;verify-flash=ok";

struct FixtureChip {
    int station; // 1..3
    std::string adapter;
    std::string time;
    bool passed;
    std::string actions;
    int pool; // 0: no number
    int serial;
};

inline const std::vector<FixtureChip> kFixtureChips = {
    {1, "usb:1", "2026-12-15T08:10:00+0300", true, kPass, 1, 1},
    {1, "usb:1", "2026-12-15T08:20:00+0300", true, kPass, 1, 2},
    {1, "usb:2", "2026-12-15T08:30:00+0300", true, kPass, 1, 3},
    {1, "usb:2", "2026-12-15T09:05:00+0300", false, "erase=ok;write-flash=ok;verify-flash=mismatch@1f0h", 0,
     0},
    {1, "usb:2", "2026-12-15T09:15:00+0300", false, "erase=ok;write-flash=ok;verify-flash=mismatch@20h", 0,
     0},
    {1, "usb:1", "2026-12-15T09:45:00+0300", true, kPass, 1, 4},
    {2, "usb:7", "2026-12-15T08:40:00+0300", true, kPass, 2, 7},
    {2, "usb:7", "2026-12-15T08:50:00+0300", true, kPass, 2, 3},
    {2, "usb:7", "2026-12-15T09:10:00+0300", false, "erase=failed;write-flash=skipped;verify-flash=skipped",
     0, 0},
    {3, "usb:9", "2026-12-16T07:05:00+0300", true, kPass, 1, 5},
    {3, "usb:9", "2026-12-16T07:20:00+0300", false,
     "check-clock=ok;check-signature=other-chip@0h;erase=skipped", 0, 0},
};

inline void FillFixture(production::Database& db) {
    production::PrepareSchema(db);
    production::Transaction transaction(db);
    for (const char* name : {"st-1", "st-2", "st-3"}) {
        db.query("INSERT INTO stations (name, host, pid, alive_until, first_seen, last_start) VALUES ($1, "
                 "'bench', 1,"
                 " 0, '2026-12-15T07:00:00+0300', '2026-12-15T07:00:00+0300')",
                 {std::string(name)});
    }
    const std::vector<production::SqlValue> jobs = {kJobA, std::monostate{}, kJobB};
    for (std::int64_t station = 1; station <= 3; ++station) {
        db.query("INSERT INTO runs (station_id, started, user_name, command_line, chip, job) VALUES ($1,"
                 " '2026-12-15T07:00:00+0300', 'operator', 'strizh-cli', 'Atmega16', $2)",
                 {station, jobs[station - 1]});
    }
    db.query("INSERT INTO serial_pools (spec, address, length, start_value, step, next_value) VALUES"
             " ('0x3FF0:4:1:1', 16368, 4, 1, 1, 7), ('0x3FF0:4:3:4', 16368, 4, 3, 4, 11)");
    int key = 0;
    for (const FixtureChip& chip : kFixtureChips) {
        const production::SqlValue pool =
            chip.pool == 0 ? production::SqlValue{} : production::SqlValue{std::int64_t{chip.pool}};
        const production::SqlValue serial =
            chip.pool == 0 ? production::SqlValue{} : production::SqlValue{std::int64_t{chip.serial}};
        db.query("INSERT INTO chips (record_key, run_id, station_id, adapter, time, chip, signature, "
                 "actions, passed,"
                 " pool_id, serial) VALUES ($1, $2, $2, $3, $4, 'Atmega16', '1E9403', $5, $6, $7, $8)",
                 {"k" + std::to_string(++key), std::int64_t{chip.station}, chip.adapter, chip.time,
                  chip.actions, std::int64_t{chip.passed ? 1 : 0}, pool, serial});
        if (chip.pool != 0) {
            db.query("INSERT INTO serial_numbers (pool_id, value, state, station_id, changed) VALUES ($1, $2,"
                     " 'committed', $3, $4)",
                     {pool, serial, std::int64_t{chip.station}, chip.time});
        }
    }
    db.query(
        "INSERT INTO serial_numbers (pool_id, value, state, station_id, changed) VALUES (1, 6, 'burned', 1,"
        " '2026-12-15T09:50:00+0300')");
    db.query(
        "INSERT INTO serial_conflicts (record_key, station_id, pool_id, serial, time, record, held_by, noted)"
        " VALUES ('k-conflict', 3, 1, 2, '2026-12-16T07:30:00+0300', 'record', 'st-1',"
        " '2026-12-16T07:31:00+0300')");
    // st-3's run follows a released job by its identity (the other two runs are of an older program).
    db.query("UPDATE runs SET job_id = $1 WHERE station_id = 3", {kJobBIdentity});
    db.query("INSERT INTO releases (job_id, name, released, released_by) VALUES ($1, 'плата Б',"
             " '2026-12-16T04:00:00Z', 'engineer')",
             {kJobBIdentity});
    db.query("INSERT INTO database_outages (station_id, began, ended) VALUES (1, '2026-12-15T08:55:00+0300',"
             " '2026-12-15T09:02:00+0300')");
    db.query("INSERT INTO spool_replays (station_id, time, records) VALUES (1, '2026-12-15T09:02:00+0300', 3)");
    transaction.commit();
}

} // namespace strizh::shifttest
