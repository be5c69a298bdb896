// Released jobs and lots in the production record, on a SQLite file and on the test's PostgreSQL
// server.
#include "ProductionRig.h"
#include "production/Releases.h"
#include "production/Schema.h"

namespace strizh::productiontest {
namespace {

using production::Engine;
using production::OpenStatus;
using production::ProductionRecord;

// Sixty-four characters from the lower-case hex digits, so both pass as identities; they differ,
// so each stands for a separate job with its own lot.
const std::string kJob(64, 'a');
const std::string kOtherJob(64, 'b');

// The engine is the test parameter, so each case runs once on SQLite and once on PostgreSQL.
// Records and plain connections both open the same target, which lets a test check through one
// what was written through the other.
class ReleaseTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override { target = FreshTarget(GetParam(), dir); }

    // The connection factory captures the fixture and reads target whenever it is called, so a
    // record must not outlive the test. The spool file is named after the station, so reopening a
    // name picks up the same path. A failed open is reported with EXPECT, since ASSERT cannot be
    // used in a function that returns a value.
    std::unique_ptr<ProductionRecord> opened(const std::string& name) {
        auto record = std::make_unique<ProductionRecord>(
            [this] { return production::OpenDatabase(target); },
            production::StationIdentity{name, "bench-1", ::getpid()}, dir.file(name + ".spool"));
        const production::OpenResult result = record->open();
        EXPECT_EQ(result.status, OpenStatus::Open) << result.message;
        return record;
    }

    // An empty job gives a run that follows no job.
    std::int64_t run(ProductionRecord& record, const std::string& job) {
        return record.startRun({"оператор", "strizh-cli --job j.json", "Atmega16", {}, "{}", job});
    }

    // The good chips come first: with 3 passed and 2 failed, indexes 0 to 2 pass and 3 and 4 fail.
    // Call it once per run, because the index restarts at 0 and a second call would repeat keys
    // such as "r1/0".
    void chips(ProductionRecord& record, std::int64_t runId, int passed, int failed) {
        for (int i = 0; i < passed + failed; ++i) {
            production::ChipRecord chip;
            chip.key = "r" + std::to_string(runId) + "/" + std::to_string(i);
            chip.run = runId;
            chip.time = "2026-12-18T10:00:00+03:00";
            chip.chip = "Atmega16";
            chip.passed = i < passed;
            // A failed ASSERT leaves only this helper; the calling test goes on with fewer chips.
            ASSERT_EQ(record.finish(chip).status, production::FinishStatus::Stored);
        }
    }

    // A connection beside the records, with the schema prepared so that the tables can be queried
    // even when no record has been opened.
    std::unique_ptr<production::Database> database() {
        auto opened = production::OpenDatabase(target);
        production::PrepareSchema(*opened);
        return opened;
    }

    TempDir dir;
    std::string target;
};

TEST_P(ReleaseTest, AReleaseKeepsItsUserAndTheServersTimeAndASecondOneKeepsTheFirst) {
    auto db = database();
    EXPECT_FALSE(production::FindRelease(*db, kJob));
    const production::ReleaseResult first = production::RecordRelease(*db, kJob, "Плата 7", "engineer");
    EXPECT_TRUE(first.recorded);
    EXPECT_EQ(first.release.job, kJob);
    EXPECT_EQ(first.release.name, "Плата 7");
    EXPECT_EQ(first.release.user, "engineer");
    // "2026-12-18T09:12:03Z": the server's clock, in UTC.
    ASSERT_EQ(first.release.time.size(), 20U) << first.release.time;
    // Ten characters of date put the separator at index 10; the length check above keeps this
    // index in range.
    EXPECT_EQ(first.release.time[10], 'T');
    EXPECT_EQ(first.release.time.back(), 'Z');

    const production::ReleaseResult again = production::RecordRelease(*db, kJob, "другое имя", "operator");
    EXPECT_FALSE(again.recorded);
    EXPECT_EQ(again.release.name, "Плата 7");
    EXPECT_EQ(again.release.user, "engineer");

    production::RecordRelease(*db, kOtherJob, "Плата 8", "engineer");
    const std::vector<production::Release> all = production::ListReleases(*db);
    // Three calls but two rows: the repeated release of the first job added nothing.
    ASSERT_EQ(all.size(), 2U);
    EXPECT_EQ(production::FindRelease(*db, kOtherJob)->name, "Плата 8");
    EXPECT_FALSE(production::FindRelease(*db, std::string(64, 'c')));
}

TEST_P(ReleaseTest, ALotCountsTheGoodChipsOfItsIdentityOnEveryStationUntilANewLotStarts) {
    auto first = opened("st-1");
    auto second = opened("st-2");
    chips(*first, run(*first, kJob), 3, 2);
    chips(*second, run(*second, kJob), 4, 1);
    chips(*second, run(*second, kOtherJob), 5, 0);
    chips(*second, run(*second, ""), 6, 0); // a run from the command line follows no job
    // 3 from the first station and 4 from the second; the 2 + 1 failed chips are left out.
    EXPECT_EQ(first->goodInLot(kJob), 7) << "good chips of both stations; failed ones are not the lot's";
    EXPECT_EQ(first->goodInLot(kOtherJob), 5);

    // A station that starts again continues the lot.
    first->close();
    // The new record is built before the assignment destroys the old one, so the old one has to be
    // closed explicitly first.
    first = opened("st-1");
    chips(*first, run(*first, kJob), 1, 0);
    // 7 + 1, read through the other station, so the count does not belong to the station that did
    // the work.
    EXPECT_EQ(second->goodInLot(kJob), 8);

    const production::LotStart lot = first->startLot(kJob, "engineer");
    EXPECT_EQ(lot.user, "engineer");
    EXPECT_EQ(lot.station, "st-1");
    EXPECT_EQ(first->goodInLot(kJob), 0) << "a new lot starts from nothing";
    EXPECT_EQ(first->goodInLot(kOtherJob), 5) << "another job's lot goes on";
    chips(*second, run(*second, kJob), 2, 3);
    // Only the 2 good chips made after the lot started count, although another station made them.
    EXPECT_EQ(first->goodInLot(kJob), 2);
    auto db = database();
    EXPECT_EQ(production::CurrentLot(*db, kJob)->id, lot.id);
    // No lot was ever started for this job, yet its good chips were counted above: counting does
    // not need a started lot.
    EXPECT_FALSE(production::CurrentLot(*db, kOtherJob));
}

// Prepares the database at schema version 5, closes that connection, then lets an ordinary
// record's open bring it up to the current version.
TEST_P(ReleaseTest, TheFifthSchemaIsUpgradedAndItsRunsFollowNoIdentity) {
    {
        auto db = production::OpenDatabase(target);
        production::PrepareSchema(*db, 5);
    }
    auto line = opened("st-1");
    const std::int64_t runId = run(*line, kJob);
    chips(*line, runId, 1, 0);
    auto db = production::OpenDatabase(target);
    EXPECT_EQ(db->query("SELECT version FROM strizh_schema").at(0).integer(0), production::kSchemaVersion);
    EXPECT_EQ(db->query("SELECT job_id FROM runs WHERE id = $1", {runId}).at(0).text(0), kJob);
    // The run keeps its job but has no lot, because startLot was never called for it.
    EXPECT_TRUE(db->query("SELECT lot_id FROM runs WHERE id = $1", {runId}).at(0).isNull(0));
}

TEST_P(ReleaseTest, IdentitiesAreSixtyFourLowerCaseHexDigits) {
    EXPECT_TRUE(production::IsJobIdentity(kJob));
    // One digit short, one too long, upper case, the right length with a letter outside hex, and
    // empty.
    for (const std::string& text : {std::string(63, 'a'), std::string(65, 'a'), std::string(64, 'A'),
                                    std::string(63, 'a') + "g", std::string()}) {
        EXPECT_FALSE(production::IsJobIdentity(text)) << text;
    }
}

// The manual's recipe: stations work under a role that may read the releases but not write them,
// and only the engineer's role releases.
TEST_P(ReleaseTest, OnlyTheRoleGrantedTheReleasesTableReleases) {
    if (GetParam() != Engine::Postgres) {
        GTEST_SKIP() << "roles are the server's";
    }
    auto owner = database();
    // Roles belong to the whole server: named after the test process.
    const std::string suffix = std::to_string(::getpid());
    const std::string station = "strizh_station_" + suffix;
    const std::string engineer = "strizh_release_" + suffix;
    // Dropping first clears a role left under the same process number. Role names cannot be bound
    // as query parameters, so they are joined into the text; letters, digits and underscores need
    // no quoting.
    for (const std::string& role : {station, engineer}) {
        owner->query("DROP ROLE IF EXISTS " + role);
        owner->query("CREATE ROLE " + role + " LOGIN");
    }
    // Order matters: the REVOKE takes back part of the blanket grant before it. That grant covers
    // only tables that already exist, so the owner's connection must have prepared the schema by
    // now.
    for (const std::string& grant :
         {"GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO " + station,
          "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO " + station,
          "REVOKE INSERT, UPDATE, DELETE ON releases FROM " + station,
          "GRANT SELECT ON strizh_schema TO " + engineer,
          "GRANT SELECT, INSERT ON releases TO " + engineer}) {
        owner->query(grant);
    }
    auto as = [this](const std::string& role) {
        std::string uri = target;
        // Swaps the seven characters "strizh@" for the role's name and "@". The target must
        // contain them, or replace throws std::out_of_range.
        uri.replace(uri.find("strizh@"), 7, role + "@");
        auto opened = production::OpenDatabase(uri);
        production::PrepareSchema(*opened);
        return opened;
    };
    auto stationDb = as(station);
    EXPECT_THROW(production::RecordRelease(*stationDb, kJob, "Плата 7", "operator"),
                 production::DatabaseError);
    auto engineerDb = as(engineer);
    // Being recorded as the first release also shows that the station's refused attempt left no
    // row.
    EXPECT_TRUE(production::RecordRelease(*engineerDb, kJob, "Плата 7", "engineer").recorded);
    EXPECT_EQ(production::FindRelease(*stationDb, kJob)->user, "engineer") << "a station reads the releases";

    // A station under its role still runs: its record, its run, its lot.
    std::string uri = target;
    uri.replace(uri.find("strizh@"), 7, station + "@");
    ProductionRecord record([uri] { return production::OpenDatabase(uri); },
                            production::StationIdentity{"st-1", "bench-1", ::getpid()}, dir.file("st.spool"));
    ASSERT_EQ(record.open().status, OpenStatus::Open);
    chips(record, run(record, kJob), 2, 0);
    EXPECT_EQ(record.goodInLot(kJob), 2);
    EXPECT_EQ(record.release(kJob)->name, "Плата 7");
    // Starting a lot writes under the station's own grants, which exclude only writing to
    // releases.
    record.startLot(kJob, "engineer");
    record.close();
    stationDb.reset();
    engineerDb.reset();
    for (const std::string& role : {station, engineer}) {
        // PostgreSQL refuses to drop a role that still holds privileges, so DROP OWNED removes the
        // grants first.
        owner->query("DROP OWNED BY " + role);
        owner->query("DROP ROLE " + role);
    }
}

// The returned text becomes the end of the test's name, where GoogleTest accepts only letters,
// digits and underscores.
std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, ReleaseTest, ::testing::Values(Engine::Sqlite), EngineName);
INSTANTIATE_TEST_SUITE_P(Postgres, ReleaseTest, ::testing::Values(Engine::Postgres), EngineName);

} // namespace
} // namespace strizh::productiontest
