// The shift report over 100 000 chips: figures read from the production database and the whole HTML
// file written, from a SQLite file and from a local PostgreSQL server (bench/shift-report starts a
// throwaway one). Three stations with four adapters each over five days, one chip in 30 failed at
// one of four actions, every good chip with a number of one pool, one number in 200 burned.
#include "BenchDatabase.h"
#include "production/DatabaseTarget.h"
#include "production/Schema.h"
#include "shiftreport/ShiftReportFile.h"

#include <benchmark/benchmark.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace strizh;

constexpr int kChips = 100000;

// The static local makes the folder on the first call only, so the SQLite file and the report of
// every repetition share it.
std::filesystem::path Folder() {
    static const std::filesystem::path folder = bench::MakeTempFolder("strizh-report-bench");
    return folder;
}

// "2026-12-10T06:00:00+0300" plus `seconds`.
std::string Time(int seconds) {
    // The day starts at 06:00, so `hour` can run up to 29 and its overflow is carried into the day
    // when formatting: 64800 s gives hour 24, printed as 2026-12-11T00:00:00. The last chip, at
    // 431995 s, lands on 2026-12-15T05:59:55. There is no carry past the end of the month.
    const int day = 10 + seconds / 86400;
    const int hour = 6 + seconds % 86400 / 3600;
    char text[32];
    std::snprintf(text, sizeof text, "2026-12-%02dT%02d:%02d:%02d+0300", day + hour / 24, hour % 24,
                  seconds % 3600 / 60, seconds % 60);
    return text;
}

// Fills an empty database: the stations, runs and pool first, since the chip rows refer to them by
// id, then chips and serial numbers in multi-row inserts. The rows depend only on the chip's index
// and the running serial, so both engines get the same data.
void Fill(production::Database& db) {
    production::PrepareSchema(db);
    production::Transaction transaction(db);
    for (const char* name : {"st-1", "st-2", "st-3"}) {
        db.query("INSERT INTO stations (name, host, pid, alive_until, first_seen, last_start) VALUES ($1, "
                 "'bench', 1,"
                 " 0, '2026-12-10T06:00:00+0300', '2026-12-10T06:00:00+0300')",
                 {std::string(name)});
        db.query(
            "INSERT INTO runs (station_id, started, user_name, command_line, chip) VALUES ((SELECT id FROM"
            " stations WHERE name = $1), '2026-12-10T06:00:00+0300', 'operator', 'strizh-cli', 'Atmega16')",
            {std::string(name)});
    }
    db.query("INSERT INTO serial_pools (spec, address, length, start_value, step, next_value) VALUES"
             " ('0x3FF0:4:1:1', 16368, 4, 1, 1, 1)");
    const char* failures[] = {"erase=ok;write-flash=ok;verify-flash=mismatch@1f0h",
                              "erase=failed;write-flash=skipped;verify-flash=skipped",
                              "check-signature=other-chip@0h;erase=skipped",
                              "erase=ok;write-flash=transfer-errors;verify-flash=skipped"};
    // A chip row binds 11 values, so a full batch carries 4400 parameters, well under PostgreSQL's
    // limit of 65535 per statement. Adding columns or enlarging the batch eats into that.
    constexpr int kBatch = 400;
    // Lives outside the batch loop, so numbering continues from one batch to the next.
    std::int64_t serial = 0;
    for (int first = 0; first < kChips; first += kBatch) {
        std::string chips =
            "INSERT INTO chips (record_key, run_id, station_id, adapter, time, chip, signature,"
            " actions, passed, pool_id, serial) VALUES ";
        std::string numbers =
            "INSERT INTO serial_numbers (pool_id, value, state, station_id, changed) VALUES ";
        std::vector<production::SqlValue> chipValues;
        std::vector<production::SqlValue> numberValues;
        for (int i = first; i < first + kBatch && i < kChips; ++i) {
            // Used as both run_id and station_id. This holds because each station gets one run in
            // the same loop, and a new database numbers both tables from 1.
            const std::int64_t station = 1 + i % 3;
            const bool passed = i % 30 != 7;
            const std::string time = Time(i * 432 / 100); // 100 000 chips over five days
            // Appends the value and returns its placeholder, so `$n` always matches the value's
            // position in the vector: the first chip row takes $1 to $11, the second starts at
            // $12.
            const auto next = [](std::vector<production::SqlValue>& values, production::SqlValue value) {
                values.push_back(std::move(value));
                return "$" + std::to_string(values.size());
            };
            // Each value is bound in its own statement: the order of a "+" chain's operands is not fixed.
            const auto row = [&next](std::vector<production::SqlValue>& values,
                                     std::initializer_list<production::SqlValue> cells) {
                // An empty vector marks the statement's first row, so the separator must be chosen
                // before any cell is bound.
                std::string text = values.empty() ? "(" : ", (";
                int column = 0;
                for (const production::SqlValue& cell : cells) {
                    text += column++ == 0 ? "" : ", ";
                    text += next(values, cell);
                }
                return text + ")";
            };
            // Stays default-constructed for a failed chip, as does its pool id below, so such a
            // chip uses up no number.
            production::SqlValue number;
            if (passed) {
                ++serial;
                // At 200 the number is stored as burned and the chip takes 201, so each run of 200
                // numbers serves 199 good chips.
                if (serial % 200 == 0) { // a number burned before this chip took the next
                    numbers +=
                        row(numberValues, {std::int64_t{1}, serial, std::string("burned"), station, time});
                    ++serial;
                }
                number = serial;
                numbers +=
                    row(numberValues, {std::int64_t{1}, serial, std::string("committed"), station, time});
            }
            // The adapter changes every three chips: 0 to 2 use usb:1 on the three stations, 3 to
            // 5 use usb:2, and chip 12 is back at usb:1. Failed chips are 7, 37, 67 and so on, and
            // `i / 30 % 4` steps them through the four failure texts in turn.
            chips +=
                row(chipValues,
                    {"k" + std::to_string(i), station, station, "usb:" + std::to_string(1 + i / 3 % 4), time,
                     std::string("Atmega16"), std::string("1E9403"),
                     std::string(passed ? "erase=ok;write-flash=ok;verify-flash=ok" : failures[i / 30 % 4]),
                     std::int64_t{passed ? 1 : 0},
                     passed ? production::SqlValue{std::int64_t{1}} : production::SqlValue{}, number});
        }
        db.query(chips, chipValues);
        // Without rows the text would end at VALUES, which is not valid SQL.
        if (!numberValues.empty()) {
            db.query(numbers, numberValues);
        }
    }
    // One commit covers all 250 batches, so the filling doesn't pay for a commit per batch.
    transaction.commit();
}

// The report of the whole record (100 000 chips), written to a file; the file's size in the counters.
void BM_ShiftReport100k(benchmark::State& state) {
    // The function runs again for each repetition; the map keeps each engine's target so that its
    // database is filled once. Argument 0 is SQLite, 1 PostgreSQL.
    static std::map<bool, std::string> targets;
    const bool postgres = state.range(0) == 1;
    if (!targets.contains(postgres)) {
        const std::string target =
            postgres ? bench::PostgresTarget("report") : (Folder() / "line.db").string();
        if (target.empty()) {
            state.SkipWithError("no PostgreSQL server: run bench/shift-report");
            return;
        }
        // Runs before the timed loop, so filling is not measured. The target is remembered only
        // after Fill returns without throwing.
        Fill(*production::OpenDatabase(target));
        targets[postgres] = target;
    }
    const std::string path = (Folder() / "report.html").string();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const shiftreport::ShiftReportResult result =
            shiftreport::WriteShiftReport(targets[postgres], {}, path);
        if (!result.written) {
            state.SkipWithError(result.error.c_str());
            return;
        }
        bytes = result.bytes;
    }
    state.counters["bytes"] = static_cast<double>(bytes);
}
// One report per repetition, with only the aggregates of the five printed. Real time is used
// because a PostgreSQL server works in its own processes, whose CPU time this one would not count.
BENCHMARK(BM_ShiftReport100k)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
