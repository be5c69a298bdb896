// The production record against a real PostgreSQL server that crashes, hangs or ends the session:
// over the Unix socket and over TCP, the chip in hand goes to the spool, no wait outlasts the
// time-out, and once the server is back every record is in, with no number on two chips.
#include "ProductionRig.h"
#include "production/PostgresDatabase.h"
#include "production/Spool.h"

#include <thread>

namespace strizh::productiontest {
namespace {

using production::FinishStatus;
using production::OpenStatus;
using production::ProductionRecord;
using production::ReserveStatus;

// Puts a ProductionRecord through a crash, a freeze and a killed session, and checks both the
// statuses it reports and the rows left in the database. Each fault test takes a pool, a run and a
// reserved number while the server answers, breaks the connection, then finishes the chip and
// expects it to be spooled. The shared ending reconnects and counts rows through a second
// connection, so a stopped or frozen server has to be brought back first. Two plain tests at the
// end check how SQLSTATE codes are sorted, without a server.
enum class Transport { UnixSocket, Tcp };

// Runs the test server's script: "crash", "resume", "freeze", "thaw".
void Server(const std::string& command) {
    const std::string line =
        std::string(STRIZH_PG_SERVER) + " " + command + " " + std::getenv("STRIZH_PG_STATE");
    // ASSERT leaves only this function: after a failed command the calling test still runs on,
    // with the failure recorded.
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// The fresh database's URI over the chosen transport.
std::string Reach(const std::string& unixUri, Transport transport) {
    if (transport == Transport::UnixSocket) {
        return unixUri;
    }
    std::string tcp = ReadText(std::string(std::getenv("STRIZH_PG_STATE")) + "/tcp-uri");
    // Drops everything from the first "/postgres" on, so in the file that text must first occur at
    // the database name.
    tcp = tcp.substr(0, tcp.find("/postgres"));
    const std::size_t slash = unixUri.find('/', unixUri.find("@/"));
    const std::string name = unixUri.substr(slash + 1, unixUri.find('?') - slash - 1);
    return tcp + "/" + name;
}

class ServerFaults : public ::testing::TestWithParam<Transport> {
  protected:
    void SetUp() override { target = Reach(FreshPostgresDatabase(), GetParam()); }

    std::unique_ptr<ProductionRecord> opened(const std::string& name) {
        production::RecordSettings settings;
        settings.database = production::TargetIdentity(target);
        // The record gets a function that opens the database, not an open connection. The lambda
        // reads target through this, so the record must not outlive the fixture.
        auto record = std::make_unique<ProductionRecord>(
            [this] { return production::OpenDatabase(target, kWait); },
            production::StationIdentity{name, "bench-1", ::getpid()}, dir.file(name + ".spool"), settings);
        const production::OpenResult result = record->open();
        // ASSERT cannot be used in a function that returns a value, so after a failed open the
        // record is still handed back.
        EXPECT_EQ(result.status, OpenStatus::Open) << result.message;
        return record;
    }

    production::ChipRecord chip(const std::string& key, std::int64_t run, production::SerialNumber serial) {
        production::ChipRecord record;
        record.key = key;
        record.run = run;
        record.time = "2026-12-15T10:00:00+03:00";
        record.chip = "Atmega16";
        record.adapter = "1";
        record.signature = "1E 94 03";
        record.actions = "write-flash=ok";
        record.passed = true;
        record.serial = serial;
        return record;
    }

    // The chip in hand when the server failed went to the spool; once back, every passed chip has
    // its record with its own number.
    void expectEveryChipOnceAfterReturn(ProductionRecord& line, int chips) {
        production::ReconnectResult back;
        // Up to 20 tries with 250 ms after each failed one give a restarting server at least 5
        // seconds.
        for (int i = 0; i < 20 && !back.online; ++i) {
            back = line.reconnect();
            if (!back.online) {
                std::this_thread::sleep_for(std::chrono::milliseconds(250));
            }
        }
        ASSERT_TRUE(back.online) << back.message;
        // One chip is finished during each fault, so the replay brings exactly one, even in the
        // crash test, where two chips are expected in all.
        EXPECT_EQ(back.flushed, 1);
        auto database = production::OpenDatabase(target);
        EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips WHERE passed = 1").at(0).integer(0), chips);
        // Together with the count above this rules out a shared number: two chips with the same
        // serial would give 1 here, not 2.
        EXPECT_EQ(database->query("SELECT COUNT(DISTINCT serial) FROM chips").at(0).integer(0), chips);
        EXPECT_EQ(
            database->query("SELECT COUNT(*) FROM serial_numbers WHERE state = 'committed'").at(0).integer(0),
            chips);
    }

    static constexpr std::chrono::milliseconds kWait{2000};
    TempDir dir;
    std::string target;
    production::PoolSpec spec{0x3FF0, 4, 1, 1};
};

TEST_P(ServerFaults, ACrashedServerSendsTheChipInHandToTheSpool) {
    auto line = opened("st-crash");
    const std::int64_t pool = line->pool(spec);
    const std::int64_t run = line->startRun({"оператор", "strizh-cli", "Atmega16", {}, {}});
    const auto first = line->reserve(pool);
    ASSERT_EQ(line->finish(chip("k/1", run, first.number)).status, FinishStatus::Stored);
    // The number has to be reserved before the crash, since finish() is to be tested with a number
    // already in hand.
    const auto second = line->reserve(pool);
    ASSERT_EQ(second.status, ReserveStatus::Reserved) << second.message;

    Server("crash"); // mid-chip
    const production::FinishResult finished = line->finish(chip("k/2", run, second.number));
    EXPECT_EQ(finished.status, FinishStatus::Spooled) << finished.message;
    EXPECT_FALSE(line->online());
    // Reads the spool file itself, so the chip is known to be there and not just reported as
    // spooled.
    EXPECT_EQ(production::ReadSpool(line->spoolPath()).records.size(), 1U);

    Server("resume");
    expectEveryChipOnceAfterReturn(*line, 2);
}

TEST_P(ServerFaults, AFrozenServerIsLeftAfterTheTimeOutAndTheChipGoesToTheSpool) {
    auto line = opened("st-frozen");
    const std::int64_t pool = line->pool(spec);
    const std::int64_t run = line->startRun({"оператор", "strizh-cli", "Atmega16", {}, {}});
    const auto number = line->reserve(pool);
    ASSERT_EQ(number.status, ReserveStatus::Reserved) << number.message;

    Server("freeze");
    // The clock starts once the freeze command has returned, so only finish() is measured, not the
    // script.
    const auto started = std::chrono::steady_clock::now();
    const production::FinishResult finished = line->finish(chip("k/1", run, number.number));
    const auto waited = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(finished.status, FinishStatus::Spooled) << finished.message;
    EXPECT_FALSE(line->reconnect().online) << "still frozen";
    // The checks between freeze and thaw are EXPECTs, because a failing ASSERT would end the test
    // and leave the server frozen for the next ones.
    Server("thaw");
    EXPECT_LT(waited, kWait + std::chrono::seconds(2)) << "bounded by the time-out";
    expectEveryChipOnceAfterReturn(*line, 1);
}

TEST_P(ServerFaults, ATerminatedSessionSendsTheChipInHandToTheSpool) {
    auto line = opened("st-terminated");
    const std::int64_t pool = line->pool(spec);
    const std::int64_t run = line->startRun({"оператор", "strizh-cli", "Atmega16", {}, {}});
    const auto number = line->reserve(pool);
    auto admin = production::OpenDatabase(target);
    // pg_stat_activity covers the whole server and the admin session may carry the same
    // application name, hence the exclusion of its own pid.
    admin->query(
        "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE application_name = 'strizh-cli'"
        " AND pid <> pg_backend_pid()");
    EXPECT_EQ(line->finish(chip("k/1", run, number.number)).status, FinishStatus::Spooled);
    expectEveryChipOnceAfterReturn(*line, 1);
}

TEST(ConnectionFailure, TheSqlStateTellsTheConnectionFromTheStatement) {
    for (const char* state :
         {static_cast<const char*>(nullptr), "", "08006", "08003", "57P01", "57P02", "57P03"}) {
        EXPECT_TRUE(production::ConnectionFailure(state)) << (state != nullptr ? state : "none");
    }
    // 57014, a cancelled query, shares class 57 with the shutdown codes above, so the class alone
    // does not decide.
    for (const char* state : {"23505", "42P01", "40001", "57014", "22P02"}) {
        EXPECT_FALSE(production::ConnectionFailure(state)) << state;
    }
}

TEST(ServerCannotTakeNow, WhatPassesWithTimeIsToldFromWhatWouldFailForever) {
    // Read-only (failover, maintenance), cancelled, deadlock and serialization, resources, operator.
    for (const char* state : {"25006", "57014", "40001", "40P01", "53100", "53200", "57P01", "08006"}) {
        EXPECT_TRUE(production::ServerCannotTakeNow(state)) << state;
    }
    // Our own data against a constraint, a schema that is not ours, a bad value.
    for (const char* state : {"23505", "23514", "42P01", "42703", "22P02", "25001"}) {
        EXPECT_FALSE(production::ServerCannotTakeNow(state)) << state;
    }
    EXPECT_NE(production::RefusalWords("25006").find("только чтение"), std::string::npos);
    EXPECT_NE(production::RefusalWords("53100").find("ресурсов"), std::string::npos);
}

std::string TransportName(const ::testing::TestParamInfo<Transport>& info) {
    return info.param == Transport::UnixSocket ? "UnixSocket" : "Tcp";
}

INSTANTIATE_TEST_SUITE_P(Postgres, ServerFaults, ::testing::Values(Transport::UnixSocket, Transport::Tcp),
                         TransportName);

} // namespace
} // namespace strizh::productiontest
