// What the production database costs a chip: reserving its serial number, then committing it with
// the chip's record, against a SQLite file (synchronous=FULL) and a local PostgreSQL server (fsync
// and synchronous_commit on), next to the chip's own programming time: a 16 KB ATmega16 write with
// verify at 1 ms per USB transfer. Each repetition is one chip; the medians are the figures.
#include "BenchDatabase.h"
#include "cli/CliPlan.h"
#include "cli/CliRun.h"
#include "images/IntelHexWriter.h"
#include "images/MemoryImage.h"
#include "production/DatabaseTarget.h"
#include "production/ProductionRecord.h"
#include "sim/VirtualBus.h"

#include <benchmark/benchmark.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <unistd.h>

namespace {

using namespace strizh;

std::filesystem::path BenchFolder() {
    static const std::filesystem::path folder = bench::MakeTempFolder("strizh-db-bench");
    return folder;
}

struct Line {
    std::unique_ptr<production::ProductionRecord> record;
    std::int64_t run = 0;
    std::int64_t pool = 0;
    int chips = 0;
};

// One station per engine, opened once for every repetition.
Line* LineFor(bool postgres) {
    static std::map<bool, std::unique_ptr<Line>> lines;
    auto& line = lines[postgres];
    if (line) {
        return line.get();
    }
    const std::string target =
        postgres ? bench::PostgresTarget("chips") : (BenchFolder() / "line.db").string();
    if (target.empty()) {
        return nullptr;
    }
    line = std::make_unique<Line>();
    line->record = std::make_unique<production::ProductionRecord>(
        [target] { return production::OpenDatabase(target); },
        production::StationIdentity{"bench", "bench", ::getpid()},
        (BenchFolder() / (postgres ? "pg.spool" : "sqlite.spool")).string());
    if (line->record->open().status != production::OpenStatus::Open) {
        throw std::runtime_error("the database does not open: " + production::RedactedTarget(target));
    }
    line->run = line->record->startRun(
        {"bench", "strizh-cli bench", "Atmega16", {{"write-flash", "fw.hex", 1, {}}}, {}});
    line->pool = line->record->pool({0x3FF0, 4, 1, 1});
    return line.get();
}

// state.range(0): 0 SQLite, 1 PostgreSQL.
void BM_DatabasePerChip(benchmark::State& state) {
    Line* line = LineFor(state.range(0) == 1);
    if (line == nullptr) {
        state.SkipWithError("no PostgreSQL server: run bench/production-db");
        return;
    }
    for (auto _ : state) {
        const production::ReserveResult number = line->record->reserve(line->pool);
        production::ChipRecord record;
        record.key = "bench/" + std::to_string(line->run) + "/" + std::to_string(++line->chips);
        record.run = line->run;
        record.time = "2026-12-15T10:00:00+00:00";
        record.chip = "Atmega16";
        record.adapter = "1";
        record.signature = "1E 94 03";
        record.actions = "erase=ok;write-flash=ok;verify-flash=ok";
        record.passed = line->chips % 10 != 0; // a failed chip now and then gives its number back
        record.flashCrc = 0x12345678U;
        record.serial = number.number;
        if (number.status != production::ReserveStatus::Reserved ||
            line->record->finish(record).status != production::FinishStatus::Stored) {
            state.SkipWithError("the database refused a chip");
            return;
        }
    }
}
BENCHMARK(BM_DatabasePerChip)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(60)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// Runs the throwaway server's script ("crash", "resume", "freeze", "thaw").
void Server(const std::string& command) {
    const std::string line = "tests/production/pg-server " + command + " " + std::getenv("STRIZH_PG_STATE");
    if (std::system(line.c_str()) != 0) {
        throw std::runtime_error(line + " failed");
    }
}

// How long a station is held up by a server that fails, on its own connection with the default
// time-out. state.range(0): 0, the server hangs (SIGSTOP) just before a chip's record is sent: the
// time until the record is in the spool; 1, the server crashed and has just come back: the time
// until the station is online again (its reconnection, not counting the line's 2 s between tries).
void BM_DatabaseOutage(benchmark::State& state) {
    static std::unique_ptr<Line> line;
    if (!line) {
        const std::string target = bench::PostgresTarget("outage");
        if (target.empty()) {
            state.SkipWithError("no PostgreSQL server: run bench/production-db");
            return;
        }
        line = std::make_unique<Line>();
        line->record = std::make_unique<production::ProductionRecord>(
            [target] { return production::OpenDatabase(target); },
            production::StationIdentity{"outage", "bench", ::getpid()},
            (BenchFolder() / "outage.spool").string());
        if (line->record->open().status != production::OpenStatus::Open) {
            throw std::runtime_error("the database does not open");
        }
        line->run = line->record->startRun({"bench", "strizh-cli bench", "Atmega16", {}, {}});
        line->pool = line->record->pool({0x3FF0, 4, 1, 1});
    }
    for (auto _ : state) {
        const production::ReserveResult number = line->record->reserve(line->pool);
        production::ChipRecord record;
        record.key = "outage/" + std::to_string(line->run) + "/" + std::to_string(++line->chips);
        record.run = line->run;
        record.time = "2026-12-15T10:00:00+00:00";
        record.chip = "Atmega16";
        record.passed = true;
        record.serial = number.number;
        std::chrono::steady_clock::duration took{};
        if (state.range(0) == 0) {
            Server("freeze");
            const auto start = std::chrono::steady_clock::now();
            const production::FinishStatus status = line->record->finish(record).status;
            took = std::chrono::steady_clock::now() - start;
            Server("thaw");
            if (status != production::FinishStatus::Spooled) {
                state.SkipWithError("the record was not spooled");
                return;
            }
        } else {
            Server("crash");
            (void)line->record->finish(record);
            Server("resume");
            const auto start = std::chrono::steady_clock::now();
            while (!line->record->reconnect().online) {
            }
            took = std::chrono::steady_clock::now() - start;
        }
        while (!line->record->reconnect().online) {
        }
        state.SetIterationTime(std::chrono::duration<double>(took).count());
    }
}
BENCHMARK(BM_DatabaseOutage)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

// The chip itself: strizh-cli -q -c Atmega16 --erase --write-flash 16K.hex --verify-flash, in-process.
void BM_Atmega16WriteVerify1ms(benchmark::State& state) {
    const std::string file = (BenchFolder() / "fw.hex").string();
    {
        images::MemoryImage image;
        for (std::uint32_t address = 0; address < 0x4000; ++address) {
            image.putByte(address, static_cast<std::uint8_t>((address * 7 + address / 256) % 251 + 1));
        }
        std::ofstream(file) << images::FormatIntelHex(image, 0x4000);
    }
    for (auto _ : state) {
        sim::VirtualBus bus;
        bus.attachAdapter().insertChip(1);
        bus.setRecording(false);
        bus.setTransferLatency(std::chrono::milliseconds(1));
        std::ostringstream out;
        std::ostringstream err;
        cli::CliEnvironment environment;
        environment.out = &out;
        environment.err = &err;
        environment.usb = [&bus](const cli::CliPlan&) -> link::UsbApi& { return bus; };
        if (cli::RunCli({"-q", "-c", "Atmega16", "--erase", "--write-flash", file, "--verify-flash"},
                        environment) != cli::kExitOk) {
            state.SkipWithError("the write failed");
            return;
        }
    }
}
BENCHMARK(BM_Atmega16WriteVerify1ms)
    ->Iterations(1)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
