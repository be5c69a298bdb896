// Releases and lots on a real PostgreSQL server: the engineer releases a job there, and two
// stations with that database of their own count one lot.
#include "CliHarness.h"
#include "images/Sha256.h"
#include "production/ProductionRig.h"
#include "production/Releases.h"

namespace strizh::clitest {
namespace {

// The saved job asks for two chips and sets a lot of three, so no single run can finish it. After
// the release st-1 burns two chips and reports 2 of 3; st-2, running the same two-chip job, is
// left with one and must report the lot complete at 3. That total can come out right if both runs
// count in the shared database and not each for itself.
TEST(CliReleasePg, AReleasedJobRunsOnTwoStationsThatCountOneLot) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    const std::string uri = productiontest::FreshPostgresDatabase();
    const std::string job = dir.file("board.json");
    {
        CliHarness cli;
        ASSERT_EQ(cli.run({"--save-job", job, "-c", "Atmega16", "--write-flash", dir.file("fw.hex"),
                           "--verify-flash", "--lot", "3", "--count", "2"}),
                  cli::kExitOk)
            << cli.err.str();
    }
    // The job is known by the hash of the saved file's text, so the file must stay byte for byte
    // the same until the last checks.
    const std::string identity = images::Sha256Hex(ReadText(job));
    auto station = [&](const std::string& name) {
        CliHarness cli;
        cli.adapter->insertChip(1);
        // Each sleep flips the socket, chip out and then chip in, which gives a run of two chips
        // its change of chip.
        cli.onSleep = [&cli] {
            if (cli.adapter->hasChip()) {
                cli.adapter->removeChip();
            } else {
                cli.adapter->insertChip(1);
            }
        };
        const int code = cli.run({"--job", job, "--db", uri, "--station", name});
        return std::make_pair(code, cli.err.str());
    };
    // Before the release the same command must be refused; this run adds nothing to the lot, as
    // the later 2 of 3 shows.
    const auto refused = station("st-1");
    EXPECT_EQ(refused.first, cli::kExitUsage);
    EXPECT_NE(refused.second.find("не выпущено"), std::string::npos) << refused.second;

    CliHarness engineer;
    ASSERT_EQ(engineer.run({"--release-job", job, "--db", uri}), cli::kExitOk) << engineer.err.str();
    const auto first = station("st-1");
    EXPECT_EQ(first.first, cli::kExitOk) << first.second;
    EXPECT_NE(first.second.find("Партия 2 из 3"), std::string::npos) << first.second;
    const auto second = station("st-2");
    EXPECT_EQ(second.first, cli::kExitOk) << second.second;
    EXPECT_NE(second.second.find("Партия завершена: 3 из 3"), std::string::npos) << second.second;
    auto database = production::OpenDatabase(uri);
    EXPECT_EQ(production::GoodChipsInLot(*database, identity), 3);
    EXPECT_EQ(production::ListReleases(*database).at(0).job, identity);
}

} // namespace
} // namespace strizh::clitest
