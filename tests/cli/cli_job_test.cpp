// Job files: --save-job writes what the engineer decided with each input file's SHA-256, --job runs
// it as a production line, refuses a file whose bytes changed and every option that is not the
// station's own, and the run record keeps the job and its sums.
#include "CliHarness.h"
#include "images/Sha256.h"
#include "production/DatabaseTarget.h"

#include <nlohmann/json.hpp>

namespace strizh::clitest {
namespace {

constexpr int kFlashBytes = 16 * 1024;

// Swaps the chip at each wait until `chips` have gone in; then asks to stop with the last one left in.
void SwapChips(CliHarness& cli, int chips) {
    if (!cli.adapter->hasChip()) {
        cli.adapter->insertChip(1);
    }
    cli.onSleep = [&cli, left = chips - 1]() mutable {
        if (cli.adapter->hasChip() && left > 0) {
            cli.adapter->removeChip();
        } else if (left > 0) {
            cli.adapter->insertChip(1);
            --left;
        } else {
            cli.stop = true;
        }
    };
}

struct JobFolder {
    JobFolder() {
        std::filesystem::create_directories(dir.file("release"));
        WriteHexFile(firmware(), Pattern(kFlashBytes));
    }
    [[nodiscard]] std::string firmware() const { return dir.file("release/fw.hex"); }
    [[nodiscard]] std::string job() const { return dir.file("release/board.json"); }
    [[nodiscard]] nlohmann::json saved() const { return nlohmann::json::parse(ReadText(job())); }

    TempDir dir;
};

TEST(CliJob, ASavedJobRunsFromAnyFolderAsAProductionLine) {
    JobFolder folder;
    CliHarness cli;
    cli.adapter->insertChip(1);
    // The file named another way than the job will name it.
    ASSERT_EQ(cli.run({"--save-job", folder.job(), "-c", "Atmega16", "--erase", "--write-flash",
                       folder.dir.file("release/./fw.hex"), "--verify-flash", "--journal",
                       folder.dir.file("release/line.csv"), "--count", "2"}),
              cli::kExitOk)
        << cli.err.str();
    EXPECT_EQ(cli.adapter->chip().flash()[0], 0xFF) << "saving a job programs nothing";
    const nlohmann::json job = folder.saved();
    EXPECT_EQ(job["version"], 1);
    EXPECT_EQ(job["actions"][1]["file"], "fw.hex") << "stored relative to the job's folder";
    EXPECT_EQ(job["actions"][1]["sha256"], images::Sha256Hex(ReadText(folder.firmware())));
    EXPECT_EQ(job["journal"], "line.csv");

    SwapChips(cli, 5);
    EXPECT_EQ(cli.run({"--job", folder.job()}), cli::kExitOk) << cli.err.str();
    EXPECT_TRUE(cli.errHas("Задание «board»")) << cli.err.str();
    EXPECT_EQ(cli.adapter->chip().flash()[1], Pattern(kFlashBytes)[1]);
    const std::string journal = ReadText(folder.dir.file("release/line.csv"));
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 3)
        << "the header and the job's count of chips";
}

TEST(CliJob, TheClockAndCompareChoicesTravelWithTheJob) {
    JobFolder folder;
    CliHarness cli;
    ASSERT_EQ(cli.run({"--save-job", folder.job(), "-c", "Atmega16", "--isp", "auto", "--target", "Socket",
                       "--allow-clock-change", "--verify-mode", "whole", "--erase", "--write-flash",
                       folder.firmware(), "--verify-flash", "--journal", folder.dir.file("release/line.csv"),
                       "--count", "1"}),
              cli::kExitOk)
        << cli.err.str();
    const nlohmann::json job = folder.saved();
    EXPECT_EQ(job["isp"], "auto");
    EXPECT_EQ(job["target"], "socket");
    EXPECT_EQ(job["allowClockChange"], true);
    EXPECT_EQ(job["verifyMode"], "whole");

    SwapChips(cli, 1);
    EXPECT_EQ(cli.run({"--job", folder.job()}), cli::kExitOk) << cli.err.str();
    // The whole compare was asked for although the chip was erased first.
    const std::string journal = ReadText(folder.dir.file("release/line.csv"));
    EXPECT_NE(journal.find("verify-flash=ok"), std::string::npos) << journal;
    EXPECT_EQ(journal.find("verify-flash=ok(ranges)"), std::string::npos) << journal;
    EXPECT_NE(journal.find("isp=125k(auto)"), std::string::npos) << journal; // the factory 1 MHz RC
}

TEST(CliJob, AFileThatIsNotTheReleasedOneStopsTheJobBeforeAnyChip) {
    JobFolder folder;
    CliHarness cli;
    ASSERT_EQ(cli.run({"--save-job", folder.job(), "-c", "Atmega16", "--write-flash", folder.firmware()}),
              cli::kExitOk);
    const std::string released = images::Sha256Hex(ReadText(folder.firmware()));
    WriteHexFile(folder.firmware(), Pattern(kFlashBytes, 9)); // a well-formed file, but another one
    const std::string other = images::Sha256Hex(ReadText(folder.firmware()));

    SwapChips(cli, 1);
    cli.bus.clearTranscript();
    EXPECT_EQ(cli.run({"--job", folder.job(), "--json"}), cli::kExitUsage);
    EXPECT_TRUE(cli.errHas(folder.firmware())) << cli.err.str();
    EXPECT_TRUE(cli.errHas(released)) << cli.err.str();
    EXPECT_TRUE(cli.errHas(other)) << cli.err.str();
    EXPECT_TRUE(cli.bus.transcript().empty()) << "the adapter is not even opened";
    EXPECT_EQ(cli.adapter->chip().flash()[0], 0xFF);
}

TEST(CliJob, OnlyTheStationsOwnOptionsGoWithAJob) {
    JobFolder folder;
    CliHarness cli;
    cli.adapter->insertChip(1);
    ASSERT_EQ(cli.run({"--save-job", folder.job(), "-c", "Atmega16", "--write-flash", folder.firmware(),
                       "--count", "3"}),
              cli::kExitOk);
    const std::vector<std::vector<std::string>> refused = {
        {"--erase"}, {"-c", "Atmega8535"}, {"--journal", "x.csv"},       {"--db", "x.db"},
        {"--force"}, {"--count", "4"},     {"--save-job", "other.json"}, {"--isp", "1"},
    };
    for (const std::vector<std::string>& extra : refused) {
        std::vector<std::string> arguments = {"--job", folder.job()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << extra.front();
        EXPECT_EQ(cli.adapter->chip().flash()[0], 0xFF) << extra.front();
    }
    SwapChips(cli, 5);
    EXPECT_EQ(cli.run({"--job", folder.job(), "--count", "1", "-q"}), cli::kExitOk) << cli.err.str();
    EXPECT_EQ(cli.adapter->chip().flash()[1], Pattern(kFlashBytes)[1]);
}

TEST(CliJob, AJobThatCannotBeKeptIsNotWritten) {
    JobFolder folder;
    CliHarness cli;
    const std::vector<std::vector<std::string>> refused = {
        {"--db", "postgresql://line:secret@db.local/production"},
        {"--simulate"},
        {"--gang"},
        {"--write-flash", folder.dir.file("missing.hex")},
    };
    for (const std::vector<std::string>& extra : refused) {
        std::vector<std::string> arguments = {"--save-job", folder.job(), "-c", "Atmega16"};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << extra.back();
        EXPECT_FALSE(std::filesystem::exists(folder.job())) << extra.back();
    }
    EXPECT_FALSE(cli.errHas("secret"));
}

TEST(CliJob, ANewerJobFormatIsRefused) {
    JobFolder folder;
    WriteText(folder.job(), R"({"format": "strizh-job", "version": 7, "chip": "Atmega16", "actions": []})");
    CliHarness cli;
    EXPECT_EQ(cli.run({"--job", folder.job()}), cli::kExitUsage);
    EXPECT_TRUE(cli.errHas("более новой версией")) << cli.err.str();
}

TEST(CliJob, TheRunRecordKeepsTheJobAndItsSums) {
    JobFolder folder;
    CliHarness cli;
    ASSERT_EQ(cli.run({"--save-job", folder.job(), "-c", "Atmega16", "--write-flash", folder.firmware(),
                       "--db", folder.dir.file("release/line.db"), "--station", "st-1", "--count", "1"}),
              cli::kExitOk)
        << cli.err.str();
    EXPECT_EQ(folder.saved()["database"], "line.db");
    SwapChips(cli, 1);
    ASSERT_EQ(cli.run({"--job", folder.job()}), cli::kExitOk) << cli.err.str();

    auto database = production::OpenDatabase(folder.dir.file("release/line.db"));
    const production::Row run = database->query("SELECT job FROM runs").at(0);
    EXPECT_EQ(nlohmann::json::parse(run.text(0)), folder.saved());
    EXPECT_EQ(database->query("SELECT sha256 FROM run_files").at(0).text(0),
              images::Sha256Hex(ReadText(folder.firmware())));
}

} // namespace
} // namespace strizh::clitest
