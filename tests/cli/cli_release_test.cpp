// --release-job: the engineer records a job's identity (the SHA-256 of its file) as released in the
// production database; --report lists the releases.
#include "CliHarness.h"
#include "images/Sha256.h"
#include "production/DatabaseTarget.h"
#include "production/Releases.h"
#include "production/Schema.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace strizh::clitest {
namespace {

// Prepares what a release needs: the firmware, a job file saved by the program itself, and a
// database with its schema. The database is made beforehand because --release-job refuses a path
// where none exists.
struct ReleaseFolder {
    ReleaseFolder() {
        WriteHexFile(dir.file("fw.hex"), Pattern(16384));
        CliHarness cli;
        // EXPECT and not ASSERT, because GoogleTest's fatal assertions return from the function
        // and cannot be used in a constructor.
        EXPECT_EQ(cli.run({"--save-job", job(), "-c", "Atmega16", "--write-flash", dir.file("fw.hex"),
                           "--job-name", "Плата 7"}),
                  cli::kExitOk)
            << cli.err.str();
        auto created = production::OpenDatabase(database());
        production::PrepareSchema(*created);
    }
    [[nodiscard]] std::string job() const { return dir.file("board.json"); }
    [[nodiscard]] std::string database() const { return dir.file("line.db"); }
    // Computed from the file's bytes at each call, so the job must already be saved, and any later
    // change to the file gives another identity.
    [[nodiscard]] std::string identity() const { return images::Sha256Hex(ReadText(job())); }

    TempDir dir;
};

// Releases the same job twice and then reads the report as text and as JSON. The harness is used
// again for each run, and parsing its whole output as JSON works only because out holds the last
// run alone.
TEST(CliRelease, AJobIsReleasedOnceByItsIdentityAndTheReportListsIt) {
    ReleaseFolder folder;
    CliHarness cli;
    ASSERT_EQ(cli.run({"--release-job", folder.job(), "--db", folder.database()}), cli::kExitOk)
        << cli.err.str();
    const std::string out = cli.out.str();
    EXPECT_TRUE(out.starts_with("Задание «Плата 7» выпущено: " + folder.identity() + " (")) << out;

    ASSERT_EQ(cli.run({"--release-job", folder.job(), "--db", folder.database(), "--json"}), cli::kExitOk);
    const auto event = nlohmann::json::parse(cli.out.str());
    EXPECT_EQ(event["event"], "release");
    EXPECT_EQ(event["job"], folder.identity());
    EXPECT_EQ(event["new"], false) << "released before: the first release stays";
    // Taken from the answer to the second release and then looked for in the report, so both must
    // give the same stored time.
    const std::string time = event["time"];

    ASSERT_EQ(cli.run({"--report", "--db", folder.database()}), cli::kExitOk) << cli.err.str();
    // Identity, name, time and user are searched for as one string, which also fixes their order
    // and the punctuation between them.
    EXPECT_NE(cli.out.str().find("Выпущенные задания:\n  " + folder.identity() + "  «Плата 7», " + time +
                                 ", " + std::string(event["user"])),
              std::string::npos)
        << cli.out.str();
    ASSERT_EQ(cli.run({"--report", "--db", folder.database(), "--json"}), cli::kExitOk);
    const auto report = nlohmann::json::parse(cli.out.str());
    ASSERT_EQ(report["releases"].size(), 1U);
    EXPECT_EQ(report["releases"][0]["job"], folder.identity());
    EXPECT_EQ(report["releases"][0]["name"], "Плата 7");
}

// No --db is passed, so the path can come only from the station's configuration. The database is
// then opened directly to see that the release was written there.
TEST(CliRelease, TheStationsOwnDatabaseIsTakenWhenNoneIsGiven) {
    ReleaseFolder folder;
    CliHarness cli;
    cli.stationConfig = folder.dir.file("station.conf");
    WriteText(cli.stationConfig, "database=" + folder.database() + "\n");
    ::chmod(cli.stationConfig.c_str(), 0644);
    ::chmod(folder.dir.file("").c_str(), 0755);
    ASSERT_EQ(cli.run({"--release-job", folder.job()}), cli::kExitOk) << cli.err.str();
    auto database = production::OpenDatabase(folder.database());
    EXPECT_TRUE(production::FindRelease(*database, folder.identity()));
}

TEST(CliRelease, WhatCannotBeReleasedIsRefusedWithALine) {
    ReleaseFolder folder;
    WriteText(folder.dir.file("broken.json"), "{ not json");
    struct Case {
        std::vector<std::string> arguments;
        std::string expected;
    };
    // In turn: no database named, a path without a database, a job file that is not JSON, and two
    // options that do not go with a release. In the last two the job and the database are good, so
    // only the extra option can cause the refusal.
    const std::vector<Case> cases = {
        {{"--release-job", folder.job()}, "укажите --db БАЗА"},
        {{"--release-job", folder.job(), "--db", folder.dir.file("other.db")}, "нет базы данных"},
        {{"--release-job", folder.dir.file("broken.json"), "--db", folder.database()}, "не выпускается"},
        {{"--release-job", folder.job(), "--db", folder.database(), "--job", folder.job()},
         "--job с ним не задаётся"},
        {{"--release-job", folder.job(), "--db", folder.database(), "--erase"}, "--erase с ним не задаётся"},
    };
    for (const Case& c : cases) {
        CliHarness cli;
        EXPECT_EQ(cli.run(c.arguments), cli::kExitUsage) << c.expected;
        EXPECT_TRUE(cli.errHas(c.expected)) << cli.err.str();
    }
    // The cases share one folder, so a single look after the loop shows that none of the refusals
    // recorded a release.
    auto database = production::OpenDatabase(folder.database());
    EXPECT_TRUE(production::ListReleases(*database).empty());
}

} // namespace
} // namespace strizh::clitest
