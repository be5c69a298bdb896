// The production record against both engines: the same cases on a SQLite file and on the test's
// PostgreSQL server.
#include "ProductionRig.h"
#include "production/ProductionReport.h"
#include "production/Schema.h"
#include "production/Spool.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>

namespace strizh::productiontest {
namespace {

using production::ChipRecord;
using production::Engine;
using production::FinishStatus;
using production::OpenStatus;
using production::ProductionRecord;
using production::ReserveStatus;

// A pid that no process has: a child that has ended and been reaped.
std::int64_t DeadPid() {
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

class RecordTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override { target = FreshTarget(GetParam(), dir); }

    // A station of this computer; `pid` says whether it counts as running.
    std::unique_ptr<ProductionRecord> station(const std::string& name, std::int64_t pid = ::getpid(),
                                              std::string host = "bench-1",
                                              const std::function<void(production::RecordSettings&)>& adjust = {}) {
        production::RecordSettings settings;
        settings.lease = std::chrono::seconds(60);
        settings.clock = clock.function();
        // The server's clock moves with the test's.
        settings.serverShift = [this] {
            return std::chrono::seconds(clock.seconds.load()) -
                   std::chrono::duration_cast<std::chrono::seconds>(
                       std::chrono::system_clock::now().time_since_epoch());
        };
        if (adjust) {
            adjust(settings);
        }
        return std::make_unique<ProductionRecord>(
            [this] {
                if (away) {
                    throw production::DatabaseError("сервер недоступен", true);
                }
                return std::unique_ptr<production::Database>(
                    std::make_unique<Switchable>(production::OpenDatabase(target), away, &readOnly));
            },
            // Stations of two computers never share a spool file.
            production::StationIdentity{name, host, pid}, dir.file(name + "@" + host + ".spool"), settings);
    }

    std::unique_ptr<ProductionRecord> opened(const std::string& name, std::int64_t pid = ::getpid()) {
        auto record = station(name, pid);
        const production::OpenResult result = record->open();
        EXPECT_EQ(result.status, OpenStatus::Open) << result.message;
        return record;
    }

    ChipRecord chip(const std::string& key, std::int64_t run, bool passed,
                    std::optional<production::SerialNumber> serial = std::nullopt) {
        ChipRecord record;
        record.key = key;
        record.run = run;
        record.time = "2026-12-15T10:00:00+03:00";
        record.chip = "Atmega16";
        record.adapter = "1";
        record.signature = "1E 94 03";
        record.actions = passed ? "write-flash=ok" : "write-flash=transfer-errors";
        record.passed = passed;
        record.flashCrc = 0x1234abcdU;
        record.serial = serial;
        return record;
    }

    // The state of each number of the pool, "value:state" in order.
    std::vector<std::string> numbers() {
        auto database = production::OpenDatabase(target);
        std::vector<std::string> states;
        for (const production::Row& row :
             database->query("SELECT value, state FROM serial_numbers ORDER BY value")) {
            states.push_back(row.text(0) + ":" + row.text(1));
        }
        return states;
    }

    std::int64_t run(ProductionRecord& record) {
        return record.startRun(
            {"оператор", "strizh-cli --db x", "Atmega16", {{"write-flash", "fw.hex", 0xCBF43926U, {}}}, {}});
    }

    TempDir dir;
    std::string target;
    TestClock clock;
    bool away = false;
    bool readOnly = false;
    production::PoolSpec spec{0x3FF0, 4, 1, 1};
};

TEST_P(RecordTest, NumbersGoOutInTurnAndAFailedChipsNumberGoesToTheNextChipOfAnyStation) {
    auto first = opened("st-1");
    auto second = opened("st-2");
    const std::int64_t pool = first->pool(spec);
    EXPECT_EQ(second->pool(spec), pool) << "the same spec, the same pool";
    EXPECT_NE(second->pool({0x3FF0, 4, 1, 2}), pool) << "another step, another pool";
    const std::int64_t run1 = run(*first);
    const std::int64_t run2 = run(*second);

    const auto a = first->reserve(pool);
    const auto b = second->reserve(pool);
    ASSERT_EQ(a.status, ReserveStatus::Reserved) << a.message;
    ASSERT_EQ(b.status, ReserveStatus::Reserved) << b.message;
    EXPECT_EQ(a.number.value, 1);
    EXPECT_EQ(b.number.value, 2);
    EXPECT_EQ(first->finish(chip("st-1/1", run1, false, a.number)).status, FinishStatus::Stored);
    EXPECT_EQ(second->finish(chip("st-2/1", run2, true, b.number)).status, FinishStatus::Stored);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:returned", "2:committed"}));

    const auto c = second->reserve(pool);
    EXPECT_EQ(c.number.value, 1) << "the returned number first";
    EXPECT_EQ(second->finish(chip("st-2/2", run2, true, c.number)).status, FinishStatus::Stored);
    EXPECT_EQ(first->reserve(pool).number.value, 3);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:committed", "2:committed", "3:reserved"}));

    // The failed chip holds no number; each passed chip its own.
    auto database = production::OpenDatabase(target);
    const auto rows = database->query("SELECT record_key, passed, serial FROM chips ORDER BY record_key");
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_TRUE(rows[0].isNull(2));
    EXPECT_EQ(rows[1].integer(2), 2);
    EXPECT_EQ(rows[2].integer(2), 1);
}

TEST_P(RecordTest, ALeaseThatRunsOutBurnsItsNumberAndARenewedOneDoesNot) {
    auto slow = opened("st-1");
    auto other = opened("st-2");
    const std::int64_t pool = slow->pool(spec);
    run(*slow);
    const auto held = slow->reserve(pool);       // renewed while its chip is in work
    const auto forgotten = other->reserve(pool); // its station stops renewing
    clock.advance(std::chrono::seconds(50));
    slow->renewLeases();
    clock.advance(std::chrono::seconds(50)); // 100 s: past the first lease, not the renewed one
    const auto next = slow->reserve(pool);
    EXPECT_EQ(next.number.value, 3) << "a burned number is never issued again";
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:reserved", "2:burned", "3:reserved"}));
    EXPECT_EQ(held.number.value, 1);
    EXPECT_EQ(forgotten.number.value, 2);

    const production::ProductionReport report =
        production::BuildReport(*production::OpenDatabase(target), "");
    ASSERT_EQ(report.pools.size(), 1U);
    ASSERT_EQ(report.pools[0].burned.size(), 1U);
    EXPECT_EQ(report.pools[0].burned[0].value, 2);
    EXPECT_EQ(report.pools[0].burned[0].station, "st-2");
}

TEST_P(RecordTest, TheLeaseKeeperRenewsWhileTheChipIsInWork) {
    auto line = opened("st-1");
    auto other = opened("st-2");
    const std::int64_t pool = line->pool(spec);
    run(*line);
    const auto held = line->reserve(pool);
    {
        const production::LeaseKeeper keeper(*line, std::chrono::milliseconds(5));
        // A long erase: the clock passes the first lease while the keeper runs.
        auto database = production::OpenDatabase(target);
        for (int step = 0; step < 3; ++step) {
            clock.advance(std::chrono::seconds(40));
            const std::int64_t due = clock.seconds.load() + 60;
            for (int wait = 0; wait < 1000; ++wait) {
                if (database
                        ->query("SELECT lease_until FROM serial_numbers WHERE value = $1",
                                {held.number.value})
                        .at(0)
                        .integer(0) >= due) {
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            // Another station reserving now burns what has run out; this number has not.
            ASSERT_EQ(other->reserve(pool).status, ReserveStatus::Reserved);
        }
    }
    EXPECT_EQ(numbers().front(), "1:reserved") << "120 s in work on a 60 s lease, renewed all along";
}

TEST_P(RecordTest, AStationThatStartsAgainBurnsWhatItsPreviousLifeHeld) {
    const std::int64_t dead = DeadPid();
    std::int64_t pool = 0;
    {
        auto killed = opened("st-1", dead);
        pool = killed->pool(spec);
        run(*killed);
        ASSERT_EQ(killed->reserve(pool).number.value, 1);
        // Killed mid-chip: no finish, no close.
    }
    auto again = station("st-1");
    const production::OpenResult result = again->open();
    ASSERT_EQ(result.status, OpenStatus::Open) << "a dead process of this computer does not hold the name";
    ASSERT_EQ(result.burned.size(), 1U);
    EXPECT_EQ(result.burned[0].value, 1);
    EXPECT_EQ(again->reserve(pool).number.value, 2);
}

TEST_P(RecordTest, ASecondLiveStationWithTheSameNameIsRefused) {
    auto live = opened("st-1");
    auto twin = station("st-1", 1);
    const production::OpenResult refused = twin->open();
    EXPECT_EQ(refused.status, OpenStatus::StationBusy);
    EXPECT_NE(refused.message.find("st-1"), std::string::npos) << refused.message;

    // A station of another computer counts as alive until its lease runs out.
    auto elsewhere = station("st-2", 1, "bench-2");
    ASSERT_EQ(elsewhere->open().status, OpenStatus::Open);
    EXPECT_EQ(station("st-2", 2)->open().status, OpenStatus::StationBusy);
    clock.advance(std::chrono::seconds(61));
    EXPECT_EQ(station("st-2", 2)->open().status, OpenStatus::Open);

    live->close();
    EXPECT_EQ(twin->open().status, OpenStatus::Open) << "a station that left frees its name";
}

TEST_P(RecordTest, WhileTheDatabaseIsAwayTheRecordGoesToTheSpoolAndReachesTheDatabaseOnItsReturn) {
    auto line = opened("st-1");
    const std::int64_t pool = line->pool(spec);
    const std::int64_t runId = run(*line);
    const auto number = line->reserve(pool);
    away = true; // the server goes away while the chip is in work
    const production::FinishResult finished = line->finish(chip("st-1/1", runId, true, number.number));
    EXPECT_EQ(finished.status, FinishStatus::Spooled) << finished.message;
    EXPECT_FALSE(line->online());
    EXPECT_EQ(line->spooled(), 1);
    EXPECT_EQ(line->reserve(pool).status, ReserveStatus::Unreachable) << "no new chip meanwhile";
    EXPECT_FALSE(line->reconnect().online);
    const production::SpoolContents spool = production::ReadSpool(line->spoolPath());
    ASSERT_EQ(spool.records.size(), 1U);
    EXPECT_EQ(spool.records[0].serial->value, 1);

    away = false;
    const production::ReconnectResult back = line->reconnect();
    EXPECT_TRUE(back.online) << back.message;
    EXPECT_EQ(back.flushed, 1);
    EXPECT_EQ(line->spooled(), 0);
    EXPECT_EQ(ReadText(line->spoolPath()), "");
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:committed"}));

    // A spool written again after a crash between the database and the truncation adds nothing.
    ASSERT_FALSE(production::AppendToSpool(line->spoolPath(), chip("st-1/1", runId, true, number.number)));
    EXPECT_EQ(line->reconnect().flushed, 1);
    auto database = production::OpenDatabase(target);
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips").at(0).integer(0), 1);

    // The report's time axis: one outage, from the record that found the server away to the
    // reconnection, and each replay with its records.
    const std::vector<production::Row> outages =
        database->query("SELECT s.name, CASE WHEN o.began <= o.ended THEN 1 ELSE 0 END"
                        " FROM database_outages o JOIN stations s ON s.id = o.station_id");
    ASSERT_EQ(outages.size(), 1U);
    EXPECT_EQ(outages[0].text(0), "st-1");
    EXPECT_EQ(outages[0].integer(1), 1);
    const std::vector<production::Row> replays =
        database->query("SELECT records FROM spool_replays ORDER BY id");
    ASSERT_EQ(replays.size(), 2U);
    EXPECT_EQ(replays[0].integer(0), 1);
}

TEST_P(RecordTest, ASpoolLeftByAStoppedStationIsWrittenWhenItStartsAgain) {
    std::int64_t runId = 0;
    production::SerialNumber number;
    {
        auto line = opened("st-1", DeadPid()); // stopped while offline: it never said goodbye
        const std::int64_t pool = line->pool(spec);
        runId = run(*line);
        number = line->reserve(pool).number;
        away = true;
        EXPECT_EQ(line->finish(chip("st-1/1", runId, true, number)).status, FinishStatus::Spooled);
    }
    away = false;
    auto again = station("st-1");
    const production::OpenResult result = again->open();
    ASSERT_EQ(result.status, OpenStatus::Open) << result.message;
    EXPECT_EQ(result.flushed, 1);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:committed"}))
        << "the chip's number was burned at the start, then its record came: it is on that chip";    auto database = production::OpenDatabase(target);
    EXPECT_EQ(database->query("SELECT records FROM spool_replays").at(0).integer(0), 1)
        << "the replay at the start is on the record too";
}

TEST_P(RecordTest, UnreachableAtTheStart) {
    away = true;
    auto line = station("st-1");
    EXPECT_EQ(line->open().status, OpenStatus::Unreachable);
}

TEST_P(RecordTest, SchemaFromTheFirstVersionIsUpgradedAndANewerOneIsRefused) {
    {
        auto database = production::OpenDatabase(target);
        production::PrepareSchema(*database, 1);
        database->query("INSERT INTO stations (name, host, pid, alive_until, first_seen, last_start)"
                        " VALUES ('st-old', 'h', 1, 0, 't', 't')");
        EXPECT_EQ(database->query("SELECT version FROM strizh_schema").at(0).integer(0), 1);
    }
    auto line = opened("st-1");
    const std::int64_t runId = run(*line);
    EXPECT_EQ(line->finish(chip("st-1/1", runId, true)).status, FinishStatus::Stored);
    line->close();
    auto database = production::OpenDatabase(target);
    EXPECT_EQ(database->query("SELECT version FROM strizh_schema").at(0).integer(0),
              production::kSchemaVersion);
    EXPECT_EQ(database->query("SELECT adapter FROM chips").at(0).text(0), "1");
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM stations WHERE name = 'st-old'").at(0).integer(0), 1)
        << "the upgrade keeps what was there";

    database->query("UPDATE strizh_schema SET version = $1", {std::int64_t{production::kSchemaVersion + 1}});
    const production::OpenResult refused = station("st-2")->open();
    EXPECT_EQ(refused.status, OpenStatus::NewerSchema);
    EXPECT_NE(refused.message.find("более новой версией"), std::string::npos) << refused.message;
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM stations WHERE name = 'st-2'").at(0).integer(0), 0);
}

TEST_P(RecordTest, ARunOfTheThirdSchemaStaysAndANewRunKeepsItsJobAndSums) {
    {
        auto database = production::OpenDatabase(target);
        production::PrepareSchema(*database, 3);
    }
    auto line = opened("st-1");
    const std::int64_t older = run(*line);
    const std::string sum(64, 'a');
    const std::int64_t withJob = line->startRun({"оператор",
                                                 "strizh-cli --job j.json",
                                                 "Atmega16",
                                                 {{"write-flash", "/r/fw.hex", 1, sum}},
                                                 "{\"format\": 1}"});
    line->close();
    auto database = production::OpenDatabase(target);
    EXPECT_EQ(database->query("SELECT version FROM strizh_schema").at(0).integer(0),
              production::kSchemaVersion);
    EXPECT_TRUE(database->query("SELECT job FROM runs WHERE id = $1", {older}).at(0).isNull(0))
        << "a run from the command line follows no job";
    EXPECT_EQ(database->query("SELECT job FROM runs WHERE id = $1", {withJob}).at(0).text(0),
              "{\"format\": 1}");
    EXPECT_EQ(database->query("SELECT sha256 FROM run_files WHERE run_id = $1", {withJob}).at(0).text(0),
              sum);
}

TEST_P(RecordTest, ReportCountsPerDayStationAndChipWithTheNumbersUsed) {
    auto line = opened("st-1");
    auto other = opened("st-2");
    const std::int64_t pool = line->pool(spec);
    const std::int64_t run1 = run(*line);
    const std::int64_t run2 = run(*other);
    for (int i = 0; i < 3; ++i) {
        const auto number = line->reserve(pool);
        ChipRecord record = chip("a" + std::to_string(i), run1, i != 1, number.number);
        record.time = i == 0 ? "2026-12-14T23:59:00+03:00" : "2026-12-15T08:00:00+03:00";
        line->finish(record);
    }
    ChipRecord lm = chip("b", run2, true, other->reserve(pool).number);
    lm.chip = "ЛМ201";
    other->finish(lm);

    auto database = production::OpenDatabase(target);
    const production::ProductionReport all = production::BuildReport(*database, "");
    ASSERT_EQ(all.days.size(), 3U);
    EXPECT_EQ(all.days[0].day, "2026-12-14");
    EXPECT_EQ(all.days[0].passed, 1);
    EXPECT_EQ(all.days[1].station, "st-1");
    EXPECT_EQ(all.days[1].passed, 1);
    EXPECT_EQ(all.days[1].failed, 1);
    EXPECT_EQ(all.days[2].chip, "ЛМ201");
    ASSERT_EQ(all.pools.size(), 1U);
    EXPECT_EQ(all.pools[0].spec, "0x3FF0:4:1:1");
    EXPECT_EQ(all.pools[0].used, (std::vector<std::int64_t>{1, 2, 3})) << "the failed chip's 2 went on";
    const production::ProductionReport since = production::BuildReport(*database, "2026-12-15");
    EXPECT_EQ(since.days.size(), 2U);
    EXPECT_EQ(production::NumberRanges({1, 2, 3, 5, 7, 8}), "1–3, 5, 7–8");
}

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

TEST_P(RecordTest, TheSpoolIsWrittenBeforeThePreviousLifesNumbersAreBurnedAndATornLineIsSetAside) {
    std::string torn;
    {
        auto killed = opened("st-1", DeadPid());
        const std::int64_t pool = killed->pool(spec);
        const std::int64_t runId = run(*killed);
        const auto spooledChip = killed->reserve(pool);
        const auto lostChip = killed->reserve(pool); // the other adapter's chip, in work at the crash
        away = true;
        ASSERT_EQ(killed->finish(chip("st-1/1", runId, true, spooledChip.number)).status,
                  FinishStatus::Spooled);
        away = false;
        // The crash tore the line of a third chip as it was written.
        torn = production::SpoolLine(chip("st-1/3", runId, true)).substr(0, 30);
        std::ofstream(killed->spoolPath(), std::ios::app) << torn;
        ASSERT_EQ(lostChip.number.value, 2);
    }
    auto again = station("st-1");
    const production::OpenResult result = again->open();
    ASSERT_EQ(result.status, OpenStatus::Open) << result.message;
    EXPECT_EQ(result.flushed, 1);
    EXPECT_EQ(result.unreadableSpoolLines, 1);
    ASSERT_EQ(result.burned.size(), 1U) << "the spooled chip's number is committed, never burned";
    EXPECT_EQ(result.burned[0].value, 2);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:committed", "2:burned"}));
    EXPECT_EQ(ReadText(again->spoolPath()), "");
    EXPECT_EQ(ReadText(production::SetAsidePath(again->spoolPath())), torn + "\n");
    EXPECT_EQ(again->setAside(), 1);
}

TEST_P(RecordTest, ASpoolBelongsToOneDatabaseAndStationAndToOneProcess) {
    auto make = [this](const std::string& database) {
        production::RecordSettings settings;
        settings.clock = clock.function();
        settings.database = database;
        return std::make_unique<ProductionRecord>([this] { return production::OpenDatabase(target); },
                                                  production::StationIdentity{"st-1", "bench-1", ::getpid()},
                                                  dir.file("shared.spool"), settings);
    };
    auto first = make("db-a");
    ASSERT_EQ(first->open().status, OpenStatus::Open);
    const std::int64_t runId = run(*first);
    {
        auto second = make("db-a");
        const production::OpenResult busy = second->open();
        EXPECT_EQ(busy.status, OpenStatus::StationBusy) << "the same live station";
    }
    first->close();
    // A record of database db-a waits in the spool; a station of another database may not take it.
    const production::SpoolOwner owner{"db-a", "st-1"};
    ASSERT_FALSE(production::AppendToSpool(dir.file("shared.spool"), chip("st-1/1", runId, false), &owner));
    auto other = make("db-b");
    const production::OpenResult refused = other->open();
    EXPECT_EQ(refused.status, OpenStatus::SpoolRefused);
    EXPECT_NE(refused.message.find("db-a"), std::string::npos) << refused.message;
    EXPECT_NE(ReadText(dir.file("shared.spool")), "") << "left as it was";

    // One process at a time: a spool held by a live record is refused to a second one.
    auto owning = make("db-a");
    ASSERT_EQ(owning->open().status, OpenStatus::Open);
    const production::SpoolLock second(dir.file("shared.spool"));
    EXPECT_NE(second.problem().find("занят другим процессом"), std::string::npos) << second.problem();
    owning->close();
    EXPECT_EQ(production::SpoolLock(dir.file("shared.spool")).problem(), "");
}

TEST_P(RecordTest, AStationThatComesBackAfterAnotherTookItsNameWritesWhatItDidAndStops) {
    auto first = opened("st-1");
    const std::int64_t pool = first->pool(spec);
    const std::int64_t runId = run(*first);
    const auto held = first->reserve(pool);
    away = true; // cut off past its lease, its process still running
    ASSERT_EQ(first->finish(chip("a/1", runId, true, held.number)).status, FinishStatus::Spooled);
    away = false;
    clock.advance(std::chrono::seconds(65));

    auto second = station("st-1", ::getpid(), "bench-2");
    const production::OpenResult taken = second->open();
    ASSERT_EQ(taken.status, OpenStatus::Open) << taken.message;
    ASSERT_EQ(taken.burned.size(), 1U) << "the newer start knows nothing of the chip in hand";
    const auto next = second->reserve(pool);
    EXPECT_EQ(next.number.value, 2);

    const production::ReconnectResult back = first->reconnect();
    EXPECT_TRUE(back.superseded);
    EXPECT_EQ(back.flushed, 1) << "its records from the cut-off are facts about chips";
    EXPECT_TRUE(first->superseded());
    EXPECT_NE(first->supersededMessage().find("запущена заново"), std::string::npos);
    EXPECT_EQ(first->reserve(pool).status, ReserveStatus::Superseded) << "no more chips";
    first->renewLeases();
    first->close();
    EXPECT_EQ(second->finish(chip("b/1", run(*second), true, next.number)).status, FinishStatus::Stored);

    auto database = production::OpenDatabase(target);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:committed", "2:committed"}));
    const std::vector<production::Row> chips =
        database->query("SELECT record_key, serial, generation FROM chips ORDER BY serial");
    ASSERT_EQ(chips.size(), 2U);
    EXPECT_EQ(chips[0].text(0) + " " + chips[0].text(1) + " " + chips[0].text(2), "a/1 1 1")
        << "marked as the older generation's";
    EXPECT_EQ(chips[1].text(0) + " " + chips[1].text(1) + " " + chips[1].text(2), "b/1 2 2");
    EXPECT_GT(database->query("SELECT alive_until FROM stations WHERE name = 'st-1'").at(0).integer(0), 0)
        << "the older start leaving does not end the newer one's life";
}

TEST_P(RecordTest, TwoStationsOfOneNameStartingAtOnceGetBusyNotAnError) {
    auto first = opened("st-1");
    // The second one looked before the first one's row was there, and its INSERT then meets it.
    class Late final : public production::Database {
      public:
        explicit Late(std::unique_ptr<production::Database> inner) : inner_(std::move(inner)) {}
        [[nodiscard]] Engine engine() const override { return inner_->engine(); }
        void beginWrite() override { inner_->beginWrite(); }

      protected:
        std::vector<production::Row> run(std::string_view sql,
                                         std::span<const production::SqlValue> values) override {
            if (sql.starts_with("SELECT id, host, pid, alive_until FROM stations")) {
                return {};
            }
            return inner_->query(sql, values);
        }

      private:
        std::unique_ptr<production::Database> inner_;
    };
    ProductionRecord second([this] { return std::make_unique<Late>(production::OpenDatabase(target)); },
                            {"st-1", "bench-2", 1}, dir.file("second.spool"));
    const production::OpenResult result = second.open();
    EXPECT_EQ(result.status, OpenStatus::StationBusy);
    EXPECT_NE(result.message.find("уже работает"), std::string::npos) << result.message;
    EXPECT_EQ(result.message.find("duplicate"), std::string::npos) << result.message;
}

TEST_P(RecordTest, ADatabaseThatTakesNoWritesForAWhileGetsTheRecordFromTheSpoolOnceItDoes) {
    auto line = opened("st-1");
    const std::int64_t pool = line->pool(spec);
    const std::int64_t runId = run(*line);
    const auto number = line->reserve(pool);
    readOnly = true; // a failover, or maintenance: the database answers, but takes no writes
    const production::FinishResult finished = line->finish(chip("st-1/1", runId, true, number.number));
    EXPECT_EQ(finished.status, FinishStatus::Spooled) << finished.message;
    EXPECT_EQ(line->reserve(pool).status, ReserveStatus::Unreachable) << "no new chip meanwhile";
    const production::ReconnectResult still = line->reconnect();
    EXPECT_FALSE(still.online);
    EXPECT_NE(still.message.find(GetParam() == Engine::Sqlite ? "только для чтения" : "только чтение"),
              std::string::npos)
        << "the operator's words, then the engine's own: " << still.message;
    EXPECT_NE(still.message.find(GetParam() == Engine::Sqlite ? "readonly" : "read-only"), std::string::npos)
        << still.message;

    readOnly = false;
    const production::ReconnectResult back = line->reconnect();
    EXPECT_TRUE(back.online) << back.message;
    EXPECT_EQ(back.flushed, 1);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:committed"}));
}

TEST_P(RecordTest, ARecordTheDatabaseRefusesForGoodIsSpooledAndStopsTheStation) {
    auto line = opened("st-1");
    const std::int64_t runId = run(*line);
    // Our own data breaks a rule of the database: trying again would fail the same way.
    production::OpenDatabase(target)->query(
        GetParam() == Engine::Sqlite
            ? "CREATE TRIGGER no_atmega BEFORE INSERT ON chips WHEN NEW.chip = 'Atmega16' BEGIN"
              " SELECT RAISE(ABORT, 'no Atmega16 here'); END"
            : "ALTER TABLE chips ADD CONSTRAINT no_atmega CHECK (chip <> 'Atmega16')");
    const production::FinishResult finished = line->finish(chip("st-1/1", runId, false));
    EXPECT_EQ(finished.status, FinishStatus::Refused) << finished.message;
    EXPECT_NE(finished.message.find(line->spoolPath()), std::string::npos) << finished.message;
    EXPECT_EQ(production::ReadSpool(line->spoolPath()).records.size(), 1U) << "kept for a person to see";
}

TEST_P(RecordTest, ASpooledRecordTheDatabaseHoldsIsDoneAndAnotherChipsNumberIsSetAside) {
    auto line = opened("st-1");
    const std::int64_t pool = line->pool(spec);
    const std::int64_t runId = run(*line);
    const auto first = line->reserve(pool);
    ASSERT_EQ(line->finish(chip("st-1/1", runId, true, first.number)).status, FinishStatus::Stored);
    // The same chip under another key (recovered from the journal first), then another chip with
    // the same number, then a chip that is fine.
    ChipRecord same = chip("recovered-again", runId, true, first.number);
    ChipRecord other = chip("st-1/2", runId, true, first.number);
    other.time = "2026-12-15T10:05:00+03:00";
    other.flashCrc = 0x0BADF00DU;
    const auto second = line->reserve(pool);
    const ChipRecord fine = chip("st-1/3", runId, true, second.number);
    for (const ChipRecord& record : {same, other, fine}) {
        ASSERT_FALSE(production::AppendToSpool(line->spoolPath(), record));
    }

    const production::ReconnectResult back = line->reconnect();
    EXPECT_TRUE(back.online) << back.message;
    EXPECT_EQ(back.flushed, 2) << "the same chip, and the fine one";
    ASSERT_EQ(back.conflicts.size(), 1U);
    EXPECT_NE(back.conflicts[0].find("серийный номер 1 уже записан за другой микросхемой"), std::string::npos)
        << back.conflicts[0];
    EXPECT_EQ(line->conflicts(), 1);
    EXPECT_EQ(ReadText(line->spoolPath()), "") << "nothing blocks the replay";
    EXPECT_EQ(ReadText(production::ConflictsPath(line->spoolPath())), production::SpoolLine(other) + "\n");
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:committed", "2:committed"}));

    // Replayed again after a crash before the spool was emptied: noted once.
    ASSERT_FALSE(production::AppendToSpool(line->spoolPath(), other));
    EXPECT_EQ(line->reconnect().conflicts.size(), 1U);
    const production::ProductionReport report =
        production::BuildReport(*production::OpenDatabase(target), "");
    ASSERT_EQ(report.pools.size(), 1U);
    EXPECT_EQ(report.pools[0].conflicts, (std::vector<std::int64_t>{1}));
}

TEST_P(RecordTest, ASpoolIsNamedByTheDatabasesOwnIdentityAndOneOfAnOlderNameIsWrittenToo) {
    std::int64_t runId = 0;
    std::string identity;
    {
        auto first = opened("st-1");
        runId = run(*first);
        identity = first->identity();
        first->close();
    }
    EXPECT_EQ(identity.size(), 32U) << identity;
    // The spool an older program kept under the digest of the address, naming the database by it.
    const production::SpoolOwner older{"postgresql: host=/run/pg dbname=line", "st-1"};
    ASSERT_FALSE(production::AppendToSpool(dir.file("older.spool"), chip("old/1", runId, false), &older));
    // And one of another database under another older name: not this one's to write.
    const production::SpoolOwner foreign{"postgresql: host=/run/pg dbname=other", "st-1"};
    ASSERT_FALSE(production::AppendToSpool(dir.file("foreign.spool"), chip("old/2", runId, false), &foreign));

    auto again = station("st-1", ::getpid(), "bench-1", [&](production::RecordSettings& settings) {
        settings.database = older.database;
        settings.spoolFor = [this](const std::string& id) { return dir.file("st-1." + id + ".spool"); };
        settings.olderSpools = {dir.file("older.spool"), dir.file("foreign.spool")};
    });
    const production::OpenResult result = again->open();
    ASSERT_EQ(result.status, OpenStatus::Open) << result.message;
    EXPECT_EQ(again->identity(), identity) << "kept in the database, the same for every start";
    EXPECT_EQ(again->spoolPath(), dir.file("st-1." + identity + ".spool"));
    EXPECT_EQ(result.flushed, 1);
    EXPECT_EQ(ReadText(dir.file("older.spool")), "");
    EXPECT_NE(ReadText(dir.file("foreign.spool")), "") << "left for its own database";
    auto database = production::OpenDatabase(target);
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips WHERE record_key = 'old/1'").at(0).integer(0), 1);

    // Spooled from now on, the spool names the database by its identity.
    away = true;
    ASSERT_EQ(again->finish(chip("new/1", runId, false)).status, FinishStatus::Spooled);
    EXPECT_TRUE(ReadText(again->spoolPath()).starts_with("strizh-spool-1\t" + identity + "\tst-1\n"));
}

TEST_P(RecordTest, WithoutRoomForTheSpoolNoChipStartsAndTheChipInHandIsStillKept) {
    bool full = true;
    const auto fill = [&](production::RecordSettings& settings) {
        settings.reserveRoom = [&](const std::string&, std::size_t) {
            return full ? std::make_error_code(std::errc::no_space_on_device) : std::error_code();
        };
    };
    const production::OpenResult refused = station("st-1", ::getpid(), "bench-1", fill)->open();
    EXPECT_EQ(refused.status, OpenStatus::SpoolRefused);
    EXPECT_NE(refused.message.find("на диске нет места для буфера"), std::string::npos) << refused.message;

    full = false;
    auto line = station("st-1", ::getpid(), "bench-1", fill);
    ASSERT_EQ(line->open().status, OpenStatus::Open);
    const std::int64_t pool = line->pool(spec);
    const std::int64_t runId = run(*line);
    const auto number = line->reserve(pool);
    EXPECT_EQ(line->noRoom(), "");
    full = true; // the disk fills up while the chip is in work, and the database goes away
    away = true;
    EXPECT_EQ(line->finish(chip("st-1/1", runId, true, number.number)).status, FinishStatus::Spooled)
        << "written into the room set aside at the start";
    EXPECT_NE(line->noRoom().find("новые микросхемы не начинаются"), std::string::npos) << line->noRoom();
}

TEST(Spool, RoomIsSetAsideBeyondTheEndWithoutChangingTheFile) {
    TempDir dir;
    const std::string path = dir.file("st.spool");
    ASSERT_FALSE(production::AppendToSpool(path, ChipRecord{}));
    const std::string before = ReadText(path);
    ASSERT_FALSE(production::ReserveSpoolRoom(path, 256 * 1024));
    EXPECT_EQ(ReadText(path), before);
    struct stat status {};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    if (status.st_blocks * 512 < 256 * 1024) {
        GTEST_SKIP() << "this file system sets no room aside";
    }
    EXPECT_GE(status.st_blocks * 512, 256 * 1024);
    ASSERT_FALSE(production::AppendToSpool(path, ChipRecord{}));
    EXPECT_EQ(production::ReadSpool(path).records.size(), 2U) << "appended after the records, not the room";
}

TEST_P(RecordTest, LeasesAreJudgedByTheServersClockWhateverTheStationsSays) {
    if (GetParam() == Engine::Sqlite) {
        GTEST_SKIP() << "one computer: its clock is the only one";
    }
    // No shift of the server's time here: the stations' clocks are the ones that are wrong.
    auto make = [this](const std::string& host, std::chrono::seconds skew, const std::string& name = "st-1") {
        production::RecordSettings settings;
        settings.lease = std::chrono::seconds(60);
        settings.clock = [skew] { return std::chrono::system_clock::now() + skew; };
        return std::make_unique<ProductionRecord>([this] { return production::OpenDatabase(target); },
                                                  production::StationIdentity{name, host, 1},
                                                  dir.file(name + "@" + host + ".spool"), settings);
    };
    auto behind = make("bench-1", std::chrono::seconds(-120));
    ASSERT_EQ(behind->open().status, OpenStatus::Open);
    const std::int64_t pool = behind->pool(spec);
    run(*behind);
    const auto held = behind->reserve(pool);
    ASSERT_EQ(held.status, ReserveStatus::Reserved) << held.message;

    auto twin = make("bench-2", std::chrono::seconds(0));
    EXPECT_EQ(twin->open().status, OpenStatus::StationBusy) << "the lease has 60 s to go on the server";
    auto ahead = make("bench-3", std::chrono::seconds(300));
    EXPECT_EQ(ahead->open().status, OpenStatus::StationBusy) << "a clock ahead takes no name either";
    auto other = make("bench-3", std::chrono::hours(1), "st-2");
    ASSERT_EQ(other->open().status, OpenStatus::Open);
    EXPECT_EQ(other->reserve(pool).number.value, 2);
    EXPECT_EQ(numbers(), (std::vector<std::string>{"1:reserved", "2:reserved"}))
        << "a station an hour ahead burns no live lease";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, RecordTest, ::testing::Values(Engine::Sqlite), EngineName);
INSTANTIATE_TEST_SUITE_P(Postgres, RecordTest, ::testing::Values(Engine::Postgres), EngineName);

TEST(Redaction, APasswordLeavesTheTargetWhereverItStands) {
    struct Case {
        std::string target;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"postgresql://line:s3cret@db.local:5432/prod", "postgresql://line@db.local:5432/prod"},
        {"postgres://line:s3cret@db.local", "postgres://line@db.local"},
        {"postgresql://line@db.local/prod?password=s3cret&sslmode=require",
         "postgresql://line@db.local/prod?sslmode=require"},
        {"postgresql:///prod?host=/run/pg&password=s3cret", "postgresql:///prod?host=/run/pg"},
        {"postgresql://line@db.local/prod", "postgresql://line@db.local/prod"},
        {"/var/lib/line/line.db", "/var/lib/line/line.db"},
        {"host=db.local password=s3cret dbname=prod", "host=db.local dbname=prod"},
        {"host=db.local password = 's3 cret' dbname=prod", "host=db.local dbname=prod"},
        {"password=s3cret service=line", "service=line"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(production::RedactedTarget(c.target), c.shown) << c.target;
        EXPECT_EQ(production::WithoutPassword("connect " + c.target + " failed", c.target).find("s3cret"),
                  std::string::npos);
    }
}

TEST(DatabaseTarget, ServerFormsFilesAndMistypedTargets) {
    TempDir dir;
    std::ofstream(dir.file("existing")) << "";
    std::ofstream(dir.file("existing.db")) << "";
    std::ofstream(dir.file("junk.db")) << "not a database";
    std::ofstream(dir.file("short.db")) << "SQLite";
    std::ofstream(dir.file("header")) << std::string("SQLite format 3\0", 16) << std::string(84, '\0');
    struct Case {
        std::string target;
        bool server;
        std::string problem; // a part of the refusal; empty: may be tried
    };
    const std::vector<Case> cases = {
        {"postgresql://strizh@db.local/line", true, ""},
        {"postgres:///line?host=/run/pg", true, ""},
        {"host=127.0.0.1 dbname=line user=strizh", true, ""},
        {"service=line", true, ""},
        {"  dbname = 'line one' ", true, ""},
        {"postgresql://strizh@db.local/line?nosuchparameter=1", true, "неверный адрес базы данных"},
        {"postgresql://[::1/line", true, "неверный адрес базы данных"},
        {dir.file("line.db"), false, ""},
        {dir.file("line.sqlite"), false, ""},
        {dir.file("line.sqlite3"), false, ""},
        {dir.file("existing"), false, "пуст: база данных SQLite в нём создаётся только при окончании"},
        {dir.file("existing.db"), false, ""},
        {dir.file("header"), false, ""},
        {dir.file("junk.db"), false, "файл не является базой данных SQLite"},
        {dir.file("short.db"), false, "файл не является базой данных SQLite"},
        {dir.file("line"), false, "создаётся только с окончанием .db, .sqlite или .sqlite3"},
        {"hots=127.0.0.1 dbname=line", false, "создаётся только с окончанием"},
        {dir.file(""), false, "это папка"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(production::IsPostgresTarget(c.target), c.server) << c.target;
        const std::string problem = production::TargetProblem(c.target);
        if (c.problem.empty()) {
            EXPECT_EQ(problem, "") << c.target;
        } else {
            EXPECT_NE(problem.find(c.problem), std::string::npos) << c.target << ": " << problem;
        }
    }
    EXPECT_THROW((void)production::OpenDatabase(dir.file("line")), production::DatabaseError);
    EXPECT_FALSE(std::filesystem::exists(dir.file("line"))) << "no file for a mistyped target";
    // One database, whichever way it is written.
    EXPECT_EQ(production::TargetIdentity("postgresql://strizh@db.local:5433/line"),
              production::TargetIdentity("host=db.local port=5433 dbname=line user=strizh"));
    EXPECT_NE(production::TargetIdentity("postgresql://strizh@db.local/line"),
              production::TargetIdentity("postgresql://strizh@db.local/line2"));
}

TEST(Spool, ALineKeepsEveryFieldAndATornLineIsNoRecord) {
    ChipRecord record;
    record.key = "st\t1/2";
    record.run = 7;
    record.time = "2026-12-15T10:00:00+03:00";
    record.chip = "ЛМ201";
    record.adapter = "2";
    record.signature = "?? 51";
    record.actions = "write-flash=ok\nverify-flash=mismatch@1f0h\\";
    record.passed = true;
    record.flashCrc = 0xFFFFFFFFU;
    record.serial = production::SerialNumber{3, 9000000000};
    const std::string line = production::SpoolLine(record);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    ChipRecord back;
    ASSERT_TRUE(production::ParseSpoolLine(line, back));
    EXPECT_EQ(production::SpoolLine(back), line);
    EXPECT_EQ(back.actions, record.actions);
    EXPECT_EQ(back.serial->value, 9000000000);
    EXPECT_FALSE(production::ParseSpoolLine(line.substr(0, line.size() - 2), back));
}

} // namespace
} // namespace strizh::productiontest
