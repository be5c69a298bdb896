// A few runs of the real strizh-cli program: the manual, the README's production example on the
// simulated adapter, and the system USB without an adapter.
#include "CliHarness.h"
#include "ProgramRun.h"

#include <array>
#include <cstdio>
#include <set>
#include <sys/wait.h>

namespace strizh::clitest {
namespace {

// Both runs go through the built program, so the exit codes are the ones a calling script sees: 0
// for the manual and 2 for an option the program doesn't know.
TEST(CliBinary, HelpListsTheExitCodes) {
    TempDir dir;
    const ProgramRun run = RunProgram("--help", dir.file("err"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("Коды выхода"), std::string::npos);
    EXPECT_EQ(RunProgram("--no-such-option", dir.file("err")).exitCode, 2);
}

TEST(CliBinary, ProductionExampleOnTheSimulatedAdapter) {
    TempDir dir;
    const std::string firmware = std::string(STRIZH_TEST_DATA) + "/firmware/atmega16.hex";
    const ProgramRun run =
        RunProgram("--chip Atmega16 --simulate --repeat --count 3 --journal " + dir.file("line.csv") +
                       " --serial 0x3FF0:4:1 --erase --write-flash " + firmware + " --verify-flash",
                   dir.file("err"));
    EXPECT_EQ(run.exitCode, 0) << ReadText(dir.file("err"));
    const std::string journal = ReadText(dir.file("line.csv"));
    // One heading line and one line for each of the three chips give four line ends.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 4) << journal;
    EXPECT_NE(journal.find(",pass,"), std::string::npos);
    // Read from the left: serial number 3, the adapter, an empty database, the pool, then empty
    // station and job. The pool's name has a fourth field, 1, that the option 0x3FF0:4:1 left out.
    EXPECT_TRUE(journal.ends_with(",3,001:001,,0x3FF0:4:1:1,,\n")) << journal;
    // The file beside the journal holds the next number to give out, not the last one used, so
    // after 1, 2 and 3 it reads 4.
    EXPECT_EQ(ReadText(dir.file("line.csv.serial")), "4\n");
    EXPECT_NE(ReadText(dir.file("err")).find("Итого: успешно 3, с ошибками 0"), std::string::npos);
}

TEST(CliBinary, GangExampleOnFourSimulatedAdapters) {
    TempDir dir;
    const std::string firmware = std::string(STRIZH_TEST_DATA) + "/firmware/atmega16.hex";
    const ProgramRun run =
        RunProgram("--chip Atmega16 --simulate --simulate-adapters 4 --gang --repeat --count 12 "
                   "--journal " +
                       dir.file("gang.csv") + " --serial 0x3FF0:4:1 --erase --write-flash " + firmware +
                       " --verify-flash",
                   dir.file("err"));
    EXPECT_EQ(run.exitCode, 0) << ReadText(dir.file("err"));
    const std::vector<std::string> journal =
        CliHarness::Lines(std::ostringstream(ReadText(dir.file("gang.csv"))));
    ASSERT_EQ(journal.size(), 13U) << ReadText(dir.file("gang.csv"));
    std::set<std::string> adapters;
    std::set<std::string> serials;
    for (std::size_t i = 1; i < journal.size(); ++i) {
        // Without the database, pool, station and job at the end.
        std::string line = journal[i];
        // Each pass cuts the line at its last comma: "...,7,001:002,,0x3FF0:4:1:1,," becomes
        // "...,7,001:002" after four cuts, with the adapter last and the serial number before it.
        for (int column = 0; column < 4; ++column) {
            line.erase(line.rfind(','));
        }
        adapters.insert(line.substr(line.rfind(',') + 1));
        // The number lies between the last two commas left: in "...,7,001:002" this is the comma
        // before 001:002, and the search for the one before it starts a character earlier.
        const std::size_t serialEnd = line.rfind(',');
        serials.insert(
            line.substr(line.rfind(',', serialEnd - 1) + 1, serialEnd - line.rfind(',', serialEnd - 1) - 1));
    }
    // Sets are compared because the order in which four adapters finish isn't fixed. Twelve
    // different numbers in twelve lines show that no two adapters drew the same one.
    EXPECT_EQ(adapters, (std::set<std::string>{"001:001", "001:002", "001:003", "001:004"}));
    EXPECT_EQ(serials.size(), 12U);
    EXPECT_EQ(ReadText(dir.file("gang.csv.serial")), "13\n");
    const std::string err = ReadText(dir.file("err"));
    EXPECT_NE(err.find("[001:003] Программирование выполнено"), std::string::npos) << err;
    EXPECT_NE(err.find("Всего: успешно 12, с ошибками 0"), std::string::npos) << err;
}

TEST(CliBinary, JsonFromTheSimulatedAdapter) {
    TempDir dir;
    const ProgramRun run =
        RunProgram("-c ЛМ202 --simulate --json --signature --read-config", dir.file("err"));
    EXPECT_EQ(run.exitCode, 0) << ReadText(dir.file("err"));
    EXPECT_NE(run.out.find("{\"event\":\"result\",\"action\":\"read-config\",\"ok\":true"), std::string::npos)
        << run.out;
}

// Whatever USB the machine has, it has no 03EB:2050 adapter during the tests.
TEST(CliBinary, NoAdapterOnTheSystemUsb) {
    // Without --simulate the program looks at the real USB, and finding no adapter has its own
    // exit code, 3, apart from the 2 of a usage error.
    TempDir dir;
    EXPECT_EQ(RunProgram("-c Atmega16 --signature", dir.file("err")).exitCode, 3)
        << ReadText(dir.file("err"));
}

} // namespace
} // namespace strizh::clitest
