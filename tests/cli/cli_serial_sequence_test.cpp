// The serial-number sequence in its state file: numbers in work, given back, burned.
#include "CliHarness.h"
#include "line/FileSerialSequence.h"

namespace strizh::clitest {
namespace {

using Numbers = std::set<std::uint64_t>;

TEST(CliSerialSequence, StateFileTexts) {
    struct Case {
        std::string text;
        bool reads;
        line::SerialFileState state;
    };
    // The first line must be the next number, decimal or hex; labelled lists may follow and blank
    // lines are skipped. An empty text, a list without the number before it, an unknown label or
    // an item that is not a number is an error.
    const std::vector<Case> cases = {
        {"42\n", true, {.next = 42}},
        {"42", true, {.next = 42}}, // the older one-number file, without its line end too
        {"0x10\r\n", true, {.next = 16}},
        {"9\nfree 3 5\nburned 4\nin-work 7 8\n", true,
         {.next = 9, .free = {3, 5}, .burned = {4}, .inWork = {7, 8}}},
        {"9\n\nburned 4\n", true, {.next = 9, .burned = {4}}},
        {"", false, {}},
        {"free 3\n", false, {}},
        {"9\nspare 3\n", false, {}},
        {"9\nfree 3 x\n", false, {}},
    };
    for (const Case& c : cases) {
        std::string error;
        const line::SerialFileState state = line::ParseSerialState(c.text, error);
        EXPECT_EQ(error.empty(), c.reads) << c.text << ": " << error;
        if (c.reads) {
            EXPECT_EQ(state, c.state) << c.text;
            std::string again;
            // Writes the state and reads it again. States are compared and not texts, because the
            // text may change: "0x10" with CRLF reads as 16, and FormatSerialState writes numbers
            // in decimal.
            EXPECT_EQ(line::ParseSerialState(line::FormatSerialState(state), again), state) << c.text;
        }
    }
    EXPECT_EQ(line::FormatSerialState({.next = 42}), "42\n") << "as the older file, while nothing else is held";
    EXPECT_EQ(line::FormatSerialState({.next = 9, .free = {5, 3}, .burned = {4}, .inWork = {8}}),
              "9\nfree 3 5\nburned 4\nin-work 8\n");
}

// With start 10 and step 5 the first two numbers are 10 and 15, which leaves 20 as next. Returning
// 10 puts it in the free list, so it is given again before 20. The file is read between calls
// because each change must be there at once.
TEST(CliSerialSequence, AFailedChipsNumberGoesToTheNextChipAndEveryStepIsOnTheDisk) {
    TempDir dir;
    const std::string path = dir.file("s.serial");
    std::string error;
    line::FileSerialSequence sequence(path, {.address = 0, .length = 2, .start = 10, .step = 5}, error);
    ASSERT_TRUE(error.empty());
    EXPECT_EQ(sequence.reserve().number, std::optional<std::uint64_t>(10));
    EXPECT_EQ(sequence.reserve().number, std::optional<std::uint64_t>(15));
    EXPECT_EQ(ReadText(path), "20\nin-work 10 15\n");
    EXPECT_EQ(sequence.returnFailed(10), "");
    EXPECT_EQ(ReadText(path), "20\nfree 10\nin-work 15\n");
    EXPECT_EQ(sequence.upcoming(), 10U);
    EXPECT_EQ(sequence.reserve().number, std::optional<std::uint64_t>(10));
    // The numbers are committed in another order than they were given, and once both have passed
    // only the next number is left in the file.
    EXPECT_EQ(sequence.commitPassed(15), "");
    EXPECT_EQ(sequence.commitPassed(10), "");
    EXPECT_EQ(ReadText(path), "20\n");
    EXPECT_EQ(sequence.returnFailed(99), "") << "a number it never gave is not taken back";
    EXPECT_EQ(sequence.upcoming(), 20U);
}

TEST(CliSerialSequence, ANumberInWorkWhenTheProgramDiedIsBurnedAndNeverIssuedAgain) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    const std::string state = dir.file("line.csv.serial");
    {
        // A run that died with chip 2 in the socket: its number stayed in work.
        std::string error;
        // The object goes out of scope with 2 neither committed nor returned, which leaves the
        // file as an interrupted run would: next 3, with 2 in work.
        line::FileSerialSequence crashed(state, {.address = 0x3FF0, .length = 4, .start = 1, .step = 1}, error);
        ASSERT_EQ(crashed.reserve().number, std::optional<std::uint64_t>(1));
        ASSERT_EQ(crashed.commitPassed(1), "");
        ASSERT_EQ(crashed.reserve().number, std::optional<std::uint64_t>(2));
    }
    const std::vector<std::string> arguments = {"-c", "Atmega16", "--journal", dir.file("line.csv"), "--serial",
                                                "0x3FF0:4:1", "--write-flash", dir.file("fw.hex")};
    std::vector<std::uint64_t> numbers;
    // The first run finds 2 in work, reports it, burns it and uses 3. The second finds nothing in
    // work, stays silent about it and uses 4.
    for (int run = 0; run < 2; ++run) {
        CliHarness cli;
        cli.adapter->insertChip(1);
        ASSERT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
        const std::span<const std::uint8_t> flash = cli.adapter->chip().flash();
        // Only the two low bytes of the four-byte field are read, which is enough for numbers this
        // small.
        numbers.push_back(flash[0x3FF0] | flash[0x3FF1] << 8);
        const bool reported = cli.errHas("серийные номера 2 были в работе, когда программа прервалась");
        EXPECT_EQ(reported, run == 0) << "reported by the next run, once\n" << cli.err.str();
    }
    EXPECT_EQ(numbers, (std::vector<std::uint64_t>{3, 4}));
    std::string error;
    // Number 2 stays in the burned list after both runs, so it is neither free nor in work and
    // cannot be given again.
    EXPECT_EQ(line::ParseSerialState(ReadText(state), error),
              (line::SerialFileState{.next = 5, .burned = {2}}));
}

} // namespace
} // namespace strizh::clitest
