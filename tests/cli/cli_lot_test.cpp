// A station and its jobs: a station with a database of its own runs only released jobs and refuses
// any other before a word to the adapter; a job's lot of good chips goes on across runs, ends the
// line when it is complete and starts again only with --new-lot.
#include "CliHarness.h"
#include "ProgramRun.h"
#include "images/Sha256.h"
#include "production/DatabaseTarget.h"
#include "production/Releases.h"
#include "production/Schema.h"

#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace strizh::clitest {
namespace {

// The operator takes each chip out and puts a fresh one in; chips listed in `faulty` (by their
// turn, from 1) have a Flash byte stuck at 0 and fail the verify.
void Operator(CliHarness& cli, std::set<int> faulty = {}) {
    // The closure keeps its own copy of `faulty` and its own count, so both outlive the call to
    // Operator. The harness is held by reference and must live as long as its onSleep.
    auto insert = [&cli, faulty, turn = 0]() mutable {
        sim::SimChip& chip = cli.adapter->insertChip(1);
        if (faulty.contains(++turn)) {
            chip.flash()[0] = 0x00; // NOR Flash: the bits written there cannot come back
        }
    };
    // The first chip goes in before the closure is copied into onSleep. The copy therefore starts
    // with `turn` at 1, and the next chip inserted is number 2, as `faulty` counts them.
    insert();
    // Each sleep makes one move: it takes the chip out, or puts the next one in. A change of chips
    // thus takes two sleeps, and the program sees the empty socket between them.
    cli.onSleep = [&cli, insert]() mutable {
        if (cli.adapter->hasChip()) {
            cli.adapter->removeChip();
        } else {
            insert();
        }
    };
}

// Keeps all files of one station in one temporary directory. Every run gets a new CliHarness, so
// whatever lasts from one run to the next, such as the lot's count, lasts through these files
// alone.
struct Station {
    // `dir` is declared last but is already built here, since all members are initialised before
    // the constructor's body runs.
    Station() { WriteHexFile(dir.file("fw.hex"), Pattern(16384)); }

    // Saves the job; `extra` adds options such as --lot.
    void save(std::vector<std::string> extra) {
        std::vector<std::string> arguments = {"--save-job",     job(),           "-c",
                                              "Atmega16",       "--write-flash", dir.file("fw.hex"),
                                              "--verify-flash", "--journal",     dir.file("line.csv")};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        CliHarness cli;
        // A failed ASSERT leaves only save(), not the test that called it, so the test goes on
        // without a usable job; the first failure in the log is the one to read.
        ASSERT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
    }
    [[nodiscard]] std::string job() const { return dir.file("board.json"); }
    // The identity is the SHA-256 of the job file's text as it is now, worked out again at each
    // call. After an edit it is a different one, so a test that needs the old value must keep it.
    [[nodiscard]] std::string identity() const { return images::Sha256Hex(ReadText(job())); }
    [[nodiscard]] std::string database() const { return dir.file("line.db"); }
    void release() {
        CliHarness cli;
        ASSERT_EQ(cli.run({"--release-job", job(), "--db", database()}), cli::kExitOk) << cli.err.str();
    }
    // Counts good chips by the result column, found as "pass" between two commas. Rows of rejects
    // hold "fail" there and do not count.
    [[nodiscard]] int passedInJournal() const {
        const std::string text = ReadText(dir.file("line.csv"));
        int passed = 0;
        for (std::size_t at = text.find(",pass,"); at != std::string::npos;
             at = text.find(",pass,", at + 1)) {
            ++passed;
        }
        return passed;
    }

    TempDir dir;
};

TEST(CliStation, AStationWithItsOwnDatabaseRunsOnlyReleasedJobsAndRefusesAnyOtherBeforeTheAdapter) {
    Station station;
    station.save({"--count", "1"});
    {
        // The database gets its tables but no release. The inner scope closes it before the
        // program opens the same file.
        auto created = production::OpenDatabase(station.database());
        production::PrepareSchema(*created);
    }
    // Kept now, because identity() gives another value once the file has been edited below.
    const std::string unreleased = station.identity();
    {
        CliHarness cli;
        cli.adapter->insertChip(1);
        EXPECT_EQ(cli.run({"--job", station.job(), "--db", station.database()}), cli::kExitUsage);
        EXPECT_TRUE(cli.errHas("не выпущено в базе данных")) << cli.err.str();
        EXPECT_TRUE(cli.errHas(unreleased)) << "the refusal names the job's identity";
        EXPECT_TRUE(cli.bus.writes().empty()) << "not a word to the adapter";
    }
    station.release();
    {
        CliHarness cli;
        cli.adapter->insertChip(1);
        ASSERT_EQ(cli.run({"--job", station.job(), "--db", station.database()}), cli::kExitOk)
            << cli.err.str();
        // The operator sees the job's name, taken from board.json, and the first 8 characters of
        // the identity; the run's row in the database holds the full one.
        EXPECT_TRUE(cli.errHas("Задание «board» " + unreleased.substr(0, 8))) << cli.err.str();
        auto database = production::OpenDatabase(station.database());
        EXPECT_EQ(database->query("SELECT job_id FROM runs").at(0).text(0), unreleased) << "the run keeps it";
    }
    // Edited after its release, by a single space: another job.
    WriteText(station.job(), ReadText(station.job()) + " ");
    {
        CliHarness cli;
        cli.adapter->insertChip(1);
        // The release above still stands, but for the old text. One added space gives a new hash,
        // and that one has no release.
        EXPECT_EQ(cli.run({"--job", station.job(), "--db", station.database()}), cli::kExitUsage);
        EXPECT_TRUE(cli.errHas(station.identity())) << cli.err.str();
        EXPECT_TRUE(cli.bus.writes().empty());
    }
    // The station's settings decide it as well as --db does; a bench runs the edited job.
    {
        CliHarness cli;
        cli.adapter->insertChip(1);
        cli.stationConfig = station.dir.file("station.conf");
        WriteText(cli.stationConfig, "database=" + station.database() + "\n");
        ::chmod(station.dir.file("").c_str(), 0755);
        // No --db this time: the database comes from the settings file alone, and the unreleased
        // job is still refused.
        EXPECT_EQ(cli.run({"--job", station.job()}), cli::kExitUsage);
        EXPECT_TRUE(cli.errHas("не выпущено")) << cli.err.str();
        EXPECT_TRUE(cli.bus.writes().empty());
    }
    {
        CliHarness cli;
        cli.adapter->insertChip(1);
        // With neither --db nor settings there is no station database to ask, so the same edited
        // job runs.
        EXPECT_EQ(cli.run({"--job", station.job()}), cli::kExitOk) << cli.err.str();
        EXPECT_TRUE(cli.errHas(station.identity().substr(0, 8))) << "a bench shows the identity";
    }
}

TEST(CliStation, AJobThatNamesAnotherDatabaseIsRefusedByAStationWithItsOwn) {
    Station station;
    station.save({"--count", "1", "--db", station.dir.file("job.db")});
    CliHarness cli;
    cli.adapter->insertChip(1);
    EXPECT_EQ(cli.run({"--job", station.job(), "--db", station.database()}), cli::kExitUsage);
    // This job was never released either, so the text matters: the refusal must be about the
    // database the job names, not about a missing release.
    EXPECT_TRUE(cli.errHas("задание не для этой станции")) << cli.err.str();
    EXPECT_TRUE(cli.bus.writes().empty());
}

TEST(CliLot, TheLotGoesOnAcrossRunsEndsWhenCompleteAndStartsAgainOnlyWithNewLot) {
    Station station;
    station.save({"--lot", "3"});
    EXPECT_EQ(nlohmann::json::parse(ReadText(station.job()))["lot"], 3);
    {
        CliHarness cli;
        Operator(cli, {2}); // the second chip fails: a reject, not a chip of the lot
        // `inner` is copied before the assignment replaces onSleep, so it holds the operator's
        // function and does not call itself.
        cli.onSleep = [&cli, inner = cli.onSleep, chips = 0]() mutable {
            // An empty socket means a chip has just been taken out, so `chips` counts finished
            // ones. Sleeps 2, 4 and 6 find it empty, and at the sixth the count is 3 and the stop
            // is set.
            if (!cli.adapter->hasChip() && ++chips == 3) {
                cli.stop = true; // the operator stops after three chips
            }
            inner();
        };
        // One reject makes the whole run end as failed, although the chips before and after it
        // were good.
        EXPECT_EQ(cli.run({"--job", station.job()}), cli::kExitFailed) << cli.err.str();
        // Chips 1 and 3 passed and chip 2 did not, so the lot stands at 2 and is not complete.
        EXPECT_TRUE(cli.errHas("Партия 2 из 3")) << cli.err.str();
        EXPECT_FALSE(cli.errHas("Партия завершена"));
    }
    {
        CliHarness cli; // the station started again: one more good chip ends the lot
        Operator(cli);
        // The run begins at 2 of 3 from the station's files, and one good chip ends it without
        // cli.stop. The failure of the earlier run does not touch this exit code, and --json
        // leaves the lot's lines on standard error.
        EXPECT_EQ(cli.run({"--job", station.job(), "--json"}), cli::kExitOk) << cli.err.str();
        EXPECT_TRUE(cli.errHas("Партия 3 из 3")) << cli.err.str();
        EXPECT_TRUE(cli.errHas("Партия завершена: 3 из 3")) << cli.err.str();
    }
    // Two good chips from the first run and one from the second; the reject has a row as well but
    // is not counted.
    EXPECT_EQ(station.passedInJournal(), 3);
    {
        CliHarness cli; // a completed lot takes no chip
        Operator(cli);
        EXPECT_EQ(cli.run({"--job", station.job()}), cli::kExitOk);
        EXPECT_TRUE(cli.errHas("Партия завершена: 3 из 3 годных; новую партию начинает инженер (--new-lot)"))
            << cli.err.str();
        EXPECT_TRUE(cli.bus.writes().empty());
    }
    {
        CliHarness cli;
        Operator(cli);
        cli.onSleep = [&cli, inner = cli.onSleep, chips = 0]() mutable {
            // Stops as soon as the first chip has been taken out, so the new lot gets exactly one.
            if (!cli.adapter->hasChip() && ++chips == 1) {
                cli.stop = true;
            }
            inner();
        };
        EXPECT_EQ(cli.run({"--job", station.job(), "--new-lot"}), cli::kExitOk) << cli.err.str();
        // The count goes back to 0 although the journal still holds three passed rows of the same
        // job: only chips after the new start count.
        EXPECT_TRUE(cli.errHas("Новая партия. Партия 0 из 3")) << cli.err.str();
        EXPECT_TRUE(cli.errHas("Партия 1 из 3")) << cli.err.str();
    }
    // Without a database the starts of lots are kept beside the journal, in a file with its name
    // and ".lots" added, and each is tied to the job's identity.
    const std::string starts = ReadText(station.dir.file("line.csv.lots"));
    EXPECT_NE(starts.find("," + station.identity() + ","), std::string::npos) << starts;
}

TEST(CliLot, WithADatabaseTheLotIsCountedThereAndTheNewLotIsRecordedWithWhoAndWhen) {
    Station station;
    // The job itself names the database and the runs below give no --db, so the job runs without a
    // release.
    station.save({"--lot", "2", "--db", station.database()});
    // Two runs of one good chip each fill the lot of 2. The second can complete it only if the
    // first run's chip was counted in the database.
    for (int run = 0; run < 2; ++run) {
        CliHarness cli;
        Operator(cli);
        cli.onSleep = [&cli, inner = cli.onSleep, chips = 0]() mutable {
            if (!cli.adapter->hasChip() && ++chips == 1) {
                cli.stop = true;
            }
            inner();
        };
        EXPECT_EQ(cli.run({"--job", station.job()}), cli::kExitOk) << cli.err.str();
    }
    auto database = production::OpenDatabase(station.database());
    EXPECT_EQ(production::GoodChipsInLot(*database, station.identity()), 2);
    CliHarness cli;
    Operator(cli);
    EXPECT_EQ(cli.run({"--job", station.job()}), cli::kExitOk);
    EXPECT_TRUE(cli.errHas("Партия завершена: 2 из 2")) << cli.err.str();
    EXPECT_TRUE(cli.bus.writes().empty());
    CliHarness again;
    Operator(again);
    // Stops at the very first sleep, since the test needs only the start of the new lot to be
    // recorded.
    again.onSleep = [&again, inner = again.onSleep]() mutable {
        again.stop = true;
        inner();
    };
    EXPECT_EQ(again.run({"--job", station.job(), "--new-lot"}), cli::kExitOk) << again.err.str();
    // Read through the connection opened before the last run, so the start must have been
    // committed by the program's own connection to be seen here.
    const std::optional<production::LotStart> lot = production::CurrentLot(*database, station.identity());
    ASSERT_TRUE(lot);
    EXPECT_FALSE(lot->user.empty());
    EXPECT_EQ(lot->time.back(), 'Z');
}

// Four adapters and a lot of 3: only as many chips start as the lot still needs.
TEST(CliLot, AGangNearTheEndStartsOnlyTheChipsTheLotNeeds) {
    Station station;
    station.save({"--lot", "3"});
    // Runs the program as a process of its own with simulated adapters, so its messages are read
    // back from the file given for standard error.
    const ProgramRun run = RunProgram("--job " + station.job() + " --simulate --simulate-adapters 4 --gang",
                                      station.dir.file("err"));
    EXPECT_EQ(run.exitCode, 0) << ReadText(station.dir.file("err"));
    EXPECT_EQ(station.passedInJournal(), 3);
    // The lot's end is said once for the gang, under its total.
    const std::string err = ReadText(station.dir.file("err"));
    const std::size_t total = err.find("Всего: успешно 3, с ошибками 0");
    ASSERT_NE(total, std::string::npos) << err;
    // The searched text begins with a line end, so 1 is added to reach the word itself. Searching
    // from `total` puts the message after the gang's total. If it were missing, npos + 1 would
    // wrap to 0 and not equal the npos on the left.
    EXPECT_EQ(err.find("Партия завершена"), err.find("\nПартия завершена: 3 из 3\n", total) + 1) << err;
    // The first and the last occurrence are at one place, so the message appears exactly once.
    EXPECT_EQ(err.find("Партия завершена"), err.rfind("Партия завершена")) << err;
}

TEST(CliLot, LotAndNewLotAreRefusedWhereTheyMeanNothing) {
    Station station;
    // A job saved without --lot, which the --new-lot case needs: there is no lot to start again.
    station.save({});
    // Each text is part of the expected message, so the refusal must also give the right reason.
    // The first and last cases differ only in the number, 3 or 0, and get different messages.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-c", "Atmega16", "--erase", "--lot", "3"}, "--lot записывается в задание"},
        {{"-c", "Atmega16", "--erase", "--new-lot"}, "--new-lot начинает новую партию задания"},
        {{"--job", station.job(), "--lot", "3"}, "--lot записывается в задание"},
        {{"--job", station.job(), "--new-lot"}, "нет партии"},
        {{"-c", "Atmega16", "--erase", "--lot", "0"}, "--lot ждёт число"},
    };
    for (const auto& [arguments, expected] : cases) {
        CliHarness cli;
        cli.adapter->insertChip(1);
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << expected;
        EXPECT_TRUE(cli.errHas(expected)) << cli.err.str();
        EXPECT_TRUE(cli.bus.writes().empty());
    }
}

} // namespace
} // namespace strizh::clitest
