// Production mode: chips swapped in turn in the simulated socket, the journal, the serial numbers
// and the state file beside the journal, or the production database that replaces it.
#include "ChipTouched.h"
#include "CliHarness.h"
#include "line/Journal.h"
#include "production/DatabaseTarget.h"
#include "sim/SimChip.h"

#include <deque>

namespace strizh::clitest {
namespace {

// Start of the four-byte serial field in the Flash image, 0x3FF0 to 0x3FF3. It repeats the address
// in the --serial value built by ProductionArguments, so the two must change together, and it must
// stay inside the 16384-byte (0x4000) image the tests write.
constexpr std::uint32_t kSerialAddress = 0x3FF0;

// The operator at the socket: at each wait of the line, a chip in the socket is taken out (and
// what it holds is kept), and into an empty socket goes the next chip of the queue. With the
// queue empty the operator asks the line to stop.
struct Operator {
    // The hook captures this, so an Operator must not be copied or moved and must outlive each run
    // of its harness. The tests declare it after the harness and in the same scope.
    explicit Operator(CliHarness& harness) : cli(harness) {
        cli.onSleep = [this] { step(); };
    }

    // A fresh ATmega16; `locked` ones refuse to be written (lock byte 0xFC: no writing, no reading).
    void queue(bool locked) { chips.push_back(locked); }

    // Needs a non-empty queue, because front() on an empty deque is undefined; step() checks that
    // first. Tests call it once by hand before the run, so the line finds its first chip without a
    // wait.
    void insertNext() {
        sim::SimChip& chip = cli.adapter->insertChip(1);
        if (chips.front()) {
            chip.setLockByte(0xFC);
        }
        chips.pop_front();
    }

    // Does one thing per wait, so taking a chip out and putting the next one in are separate waits
    // and the line sees an empty socket between chips. With two chips, the first inserted by hand,
    // the waits go: remove the first, insert the second, remove the second, stop.
    void step() {
        if (cli.adapter->hasChip()) {
            // The Flash has to be copied before removeChip(), since afterwards there is no chip in
            // the socket to read. Locked chips are recorded too, so indexes in done follow the
            // order of the queue.
            done.push_back(Bytes(cli.adapter->chip().flash()));
            cli.adapter->removeChip();
        } else if (!chips.empty()) {
            insertNext();
        } else {
            cli.stop = true;
        }
    }

    CliHarness& cli;
    // One entry for each chip still waiting, true for a locked one. Its size after a run tells how
    // many chips never reached the socket.
    std::deque<bool> chips;
    std::vector<std::vector<std::uint8_t>> done; // each chip's Flash as it left the socket
};

// Puts the number together low byte first, so 03 00 00 00 reads as 3. The last byte is cast before
// its shift because a value of 0x80 or more, shifted by 24 as an int, would reach the sign bit.
// The size is not checked: the image must hold at least 0x3FF4 bytes.
std::uint32_t SerialIn(const std::vector<std::uint8_t>& flash) {
    return flash[kSerialAddress] | flash[kSerialAddress + 1] << 8 | flash[kSerialAddress + 2] << 16 |
           static_cast<std::uint32_t>(flash[kSerialAddress + 3]) << 24;
}

// Starts with one empty field and opens another at each comma, so empty fields are kept: "a,,b"
// gives "a", "" and "b", and an empty line gives one empty field. Quoting is not understood, so it
// suits only rows whose values contain no commas.
std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> fields(1);
    for (const char c : line) {
        if (c == ',') {
            fields.emplace_back();
        } else {
            fields.back() += c;
        }
    }
    return fields;
}

// The order matters: the state file test replaces the --serial value by its index, 6. The value
// reads as address 0x3FF0, length 4 and start 1. Verification is part of the run because it is the
// step that exposes a locked chip.
std::vector<std::string> ProductionArguments(const TempDir& dir) {
    return {"-c",       "Atmega16",   "--repeat",      "--journal",        dir.file("line.csv"),
            "--serial", "0x3FF0:4:1", "--write-flash", dir.file("fw.hex"), "--verify-flash"};
}

// The same line with its numbers kept in a state file beside the journal, or in a SQLite
// production database.
enum class Keeper { StateFile, Database };

// The arguments come by value, so the caller's list is unchanged. For the state file nothing is
// added, since that keeper needs no option of its own.
std::vector<std::string> WithKeeper(std::vector<std::string> arguments, Keeper keeper, const TempDir& dir) {
    if (keeper == Keeper::Database) {
        arguments.insert(arguments.end(), {"--db", dir.file("line.db"), "--station", "st-1"});
    }
    return arguments;
}

// What the keeper says the next number is: the state file's text, or the pool's next value.
std::string NextNumber(Keeper keeper, const TempDir& dir, const std::string& journal = "line.csv") {
    if (keeper == Keeper::StateFile) {
        return ReadText(dir.file(journal + ".serial"));
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file(journal + ".serial"))) << "no state file beside a database";
    auto database = production::OpenDatabase(dir.file("line.db"));
    // Reads the first row without choosing a pool, so it suits a database with a single pool. The
    // line end is added to match the state file's text, which lets a test expect the same "4\n"
    // from both keepers.
    return database->query("SELECT next_value FROM serial_pools").at(0).text(0) + "\n";
}

// Each TEST_P on this fixture runs once per keeper with the same expectations, so a difference in
// behaviour between the state file and the database shows up as a failure of one variant.
class CliProductionKept : public ::testing::TestWithParam<Keeper> {};

INSTANTIATE_TEST_SUITE_P(Keepers, CliProductionKept, ::testing::Values(Keeper::StateFile, Keeper::Database),
                         [](const auto& info) {
                             // GoogleTest puts this text into the test's name, so it may hold only
                             // letters, digits and underscores and must differ for each value.
                             return info.param == Keeper::StateFile ? "StateFile" : "Database";
                         });

// One failure among four chips is enough for the run to end with kExitFailed. The locked chip
// comes second, while number 2 is the next to give; it fails, and the same number 2 then goes to
// the third chip, which leaves no gap: 1, none, 2, 3.
TEST_P(CliProductionKept, ThreeGoodChipsGetOneTwoThreeAndALockedOneInTheMiddleNone) {
    TempDir dir;
    CliHarness cli;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    Operator hand(cli);
    hand.queue(false);
    hand.queue(true);
    hand.queue(false);
    hand.queue(false);
    hand.insertNext();

    EXPECT_EQ(cli.run(WithKeeper(ProductionArguments(dir), GetParam(), dir)), cli::kExitFailed)
        << cli.err.str();

    // An assertion that stops the test, because the lines below index done. Entry 1 is the locked
    // chip, which carries no serial number and is therefore passed over.
    ASSERT_EQ(hand.done.size(), 4U);
    EXPECT_EQ(SerialIn(hand.done[0]), 1U);
    EXPECT_EQ(SerialIn(hand.done[2]), 2U);
    EXPECT_EQ(SerialIn(hand.done[3]), 3U);
    // Everything else is the file's image.
    std::vector<std::uint8_t> expected = Pattern(16384);
    std::vector<std::uint8_t> third = hand.done[3];
    // Puts the file's own four bytes back over the serial field, so that one comparison of the
    // whole array covers all the other bytes.
    std::copy_n(expected.begin() + kSerialAddress, 4, third.begin() + kSerialAddress);
    EXPECT_EQ(third, expected);

    const std::vector<std::string> journal =
        CliHarness::Lines(std::ostringstream(ReadText(dir.file("line.csv"))));
    // The header and one row for each of the four chips: a failed chip is recorded as well.
    ASSERT_EQ(journal.size(), 5U) << ReadText(dir.file("line.csv"));
    EXPECT_EQ(journal[0], line::kJournalHeader);
    const std::vector<std::string> expectedResults = {"pass", "fail", "pass", "pass"};
    const std::vector<std::string> expectedSerials = {"1", "", "2", "3"};
    for (std::size_t i = 0; i < 4; ++i) {
        const std::vector<std::string> fields = SplitCsv(journal[i + 1]);
        ASSERT_EQ(fields.size(), 12U) << journal[i + 1];
        EXPECT_EQ(fields[1], "Atmega16");
        EXPECT_EQ(fields[2], "1E 94 03");
        EXPECT_EQ(fields[4], expectedResults[i]) << journal[i + 1];
        EXPECT_EQ(fields[5].size(), 8U) << "CRC-32 in eight hex digits";
        EXPECT_EQ(fields[6], expectedSerials[i]) << journal[i + 1];
        EXPECT_EQ(fields[7], "001:001") << "the adapter, last";
    }
    EXPECT_EQ(SplitCsv(journal[1])[3], "check-signature=ok;write-flash=ok;verify-flash=ok");
    // Writing to the locked chip is reported as ok, and only the comparison afterwards finds that
    // the Flash differs, from address 0 on. Without --verify-flash these steps would show no
    // failure for this chip.
    EXPECT_EQ(SplitCsv(journal[2])[3], "check-signature=ok;write-flash=ok;verify-flash=mismatch@0h");
    EXPECT_TRUE(SplitCsv(journal[1])[0].starts_with("20")) << "ISO 8601 time";
    // Each chip's CRC covers its own serial number.
    EXPECT_NE(SplitCsv(journal[1])[5], SplitCsv(journal[3])[5]);
    EXPECT_EQ(NextNumber(GetParam(), dir), "4\n") << "the locked chip's number went to the next chip";
    EXPECT_TRUE(cli.errHas("Итого: успешно 3, с ошибками 1")) << cli.err.str();
}

// Each block has its own harness and simulated chips, so the files in the shared folder are all
// that passes from the first run to the second. The first run uses 1 and 2 and leaves 3 in the
// state file; the second asks to start at 100, still gets 3 and leaves 4.
TEST(CliProduction, TheStateFileCarriesTheNumberOverAnInterruption) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    {
        CliHarness cli;
        Operator hand(cli);
        hand.queue(false);
        hand.queue(false);
        hand.insertNext();
        EXPECT_EQ(cli.run(ProductionArguments(dir)), cli::kExitOk) << cli.err.str();
        ASSERT_EQ(hand.done.size(), 2U);
        EXPECT_EQ(SerialIn(hand.done[1]), 2U);
    }
    EXPECT_EQ(ReadText(dir.file("line.csv.serial")), "3\n");
    {
        CliHarness cli; // the line started again, with another start number that the state overrides
        Operator hand(cli);
        hand.queue(false);
        hand.insertNext();
        std::vector<std::string> arguments = ProductionArguments(dir);
        // Index 6 is the value after --serial in the list from ProductionArguments; adding an
        // argument before it there means changing the index here.
        arguments[6] = "0x3FF0:4:100";
        EXPECT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
        ASSERT_EQ(hand.done.size(), 1U);
        EXPECT_EQ(SerialIn(hand.done[0]), 3U);
    }
    EXPECT_EQ(CliHarness::Lines(std::ostringstream(ReadText(dir.file("line.csv")))).size(), 4U)
        << "one header and three chips";
    EXPECT_EQ(ReadText(dir.file("line.csv.serial")), "4\n");
}

TEST(CliProduction, PollsEveryHalfSecondAndWaitsForTheChipToLeave) {
    TempDir dir;
    CliHarness cli;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    int polls = 0;
    // Two waits with an empty socket before the chip arrives; then it stays for three more polls.
    int sleeps = 0;
    // The waits go: 1 leaves the socket empty, 2 brings the chip, 3 and 4 leave it in place, 5
    // takes it out and 6 asks for the stop. Without the last branch the repeating line would have
    // nothing to end it.
    cli.onSleep = [&] {
        ++sleeps;
        if (sleeps == 2) {
            cli.adapter->insertChip(1);
        } else if (sleeps == 5) {
            cli.adapter->removeChip();
        } else if (sleeps > 5) {
            cli.stop = true;
        }
    };
    // Drops what was sent before the run, so the count below covers only the packets of this run.
    cli.bus.clearTranscript();
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--repeat", "--write-flash", dir.file("fw.hex")}), cli::kExitOk);
    // Counts as polls the packets that begin with AC 53. The check further down is a lower bound,
    // not an exact figure.
    for (const link::CommandPacket& packet : cli.bus.writes()) {
        polls += packet[0] == 0xAC && packet[1] == 0x53 ? 1 : 0;
    }
    // The harness clock has to stand at exactly 500 ms for each wait counted, for example 3000 ms
    // after six waits, so a different polling interval breaks the equality.
    EXPECT_EQ(cli.now.time_since_epoch(), std::chrono::milliseconds(500 * cli.sleeps));
    EXPECT_GE(cli.sleeps, 6);
    EXPECT_TRUE(cli.errHas("Ожидание микросхемы...")) << cli.err.str();
    EXPECT_TRUE(cli.errHas("Извлеките микросхему")) << cli.err.str();
    EXPECT_TRUE(cli.errHas("Итого: успешно 1, с ошибками 0")) << cli.err.str();
    EXPECT_GT(polls, 5);
}

TEST(CliProduction, SaysSoOnceWhenTheAdapterStopsAnswering) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    // The adapter goes away early and the line keeps waiting until the counter reaches 4, which
    // gives it several polls without an answer. A warning repeated at each poll would therefore be
    // seen.
    cli.onSleep = [&] {
        if (cli.sleeps == 1) {
            cli.bus.detach(*cli.adapter);
        } else if (cli.sleeps == 4) {
            cli.stop = true;
        }
    };
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--repeat", "--write-flash", dir.file("fw.hex")}), cli::kExitOk);
    const std::string err = cli.err.str();
    const std::string_view warning = "нет обмена с программатором";
    ASSERT_NE(err.find(warning), std::string::npos) << err;
    // The first and the last occurrence coincide only when there is exactly one. The assertion
    // above is needed because with no occurrence both searches return npos and would also be
    // equal.
    EXPECT_EQ(err.find(warning), err.rfind(warning));
    EXPECT_EQ(err.find("ERR"), std::string::npos) << "the polls' own error lines stay out of the log";
}

// Of five queued chips one is inserted by hand and one by step(), so three must be left when
// --count 2 is reached.
TEST_P(CliProductionKept, CountEndsTheLine) {
    TempDir dir;
    CliHarness cli;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    Operator hand(cli);
    for (int i = 0; i < 5; ++i) {
        hand.queue(false);
    }
    hand.insertNext();
    EXPECT_EQ(cli.run(WithKeeper(
                  {"-c", "Atmega16", "--repeat", "--count", "2", "--write-flash", dir.file("fw.hex")},
                  GetParam(), dir)),
              cli::kExitOk);
    EXPECT_EQ(hand.chips.size(), 3U) << "two chips done, three still waiting";
    // The Operator sets stop only once its queue is empty, so a false value shows that the count
    // ended the run and not the operator.
    EXPECT_FALSE(cli.stop);
}

// The --serial value 0x10:2:7:5 means address 0x10, two bytes, start 7 and step 5. The chip gets
// 07 00, low byte first, and the next number is 7 + 5 = 12. The journal holds its header and one
// row.
TEST_P(CliProductionKept, JournalWithoutRepeatRecordsTheOneChip) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    EXPECT_EQ(cli.run(WithKeeper({"-c", "Atmega16", "--journal", dir.file("j.csv"), "--serial", "0x10:2:7:5",
                                  "--write-flash", dir.file("fw.hex")},
                                 GetParam(), dir)),
              cli::kExitOk);
    EXPECT_EQ(cli.adapter->chip().flash()[0x10], 7);
    EXPECT_EQ(cli.adapter->chip().flash()[0x11], 0);
    EXPECT_EQ(NextNumber(GetParam(), dir, "j.csv"), "12\n");
    EXPECT_EQ(CliHarness::Lines(std::ostringstream(ReadText(dir.file("j.csv")))).size(), 2U);
}

TEST(CliProduction, AJournalWithAnotherHeaderIsRefusedBeforeAnyChip) {
    struct Case {
        std::string journal;
        int exitCode;
    };
    const std::string header = line::kJournalHeader;
    // The refused texts are a header with other columns, text that is no journal at all, and the
    // current header with one column more, which shows that a matching beginning is not enough.
    // Accepted are an empty file, the current header with either line end, and two earlier
    // headers.
    const std::vector<Case> cases = {
        {"time,chip,signature,actions,result,flash_crc32,serial\n,Atmega16,,,fail,,\n", cli::kExitUsage},
        {"notes of the day\n", cli::kExitUsage},
        {header + ",extra\n", cli::kExitUsage},
        {"", cli::kExitOk},
        {header + "\n", cli::kExitOk},
        {header + "\r\n", cli::kExitOk},
        {std::string(line::kOlderJournalHeader) + "\n", cli::kExitOk}, // continued in its columns
        {std::string(line::kJournalHeaderWithoutJob) + "\n", cli::kExitOk},
    };
    // Each case gets its own folder, harness and chip, so neither a journal nor bus traffic from
    // one case can affect the next.
    for (const Case& c : cases) {
        TempDir dir;
        WriteHexFile(dir.file("fw.hex"), Pattern(16384));
        WriteText(dir.file("j.csv"), c.journal);
        CliHarness cli;
        cli.adapter->insertChip(1);
        EXPECT_EQ(
            cli.run({"-c", "Atmega16", "--journal", dir.file("j.csv"), "--write-flash", dir.file("fw.hex")}),
            c.exitCode)
            << c.journal << cli.err.str();
        if (c.exitCode == cli::kExitUsage) {
            EXPECT_EQ(ReadText(dir.file("j.csv")), c.journal) << "the journal is left as it was";
            EXPECT_TRUE(cli.errHas("строки в него не дописываются; укажите новый файл журнала"))
                << cli.err.str();
            EXPECT_FALSE(ChipTouched(cli.bus)) << "refused before the chip is touched";
        } else {
            const std::vector<std::string> lines = CliHarness::Lines(std::ostringstream(ReadText(dir.file("j.csv"))));
            // A header and one row in each accepted case: an empty file is given its header first,
            // and a file that has one does not get a second.
            ASSERT_EQ(lines.size(), 2U) << c.journal;
            // The line end is part of the comparison, so a longer header that merely begins with
            // the same columns is not taken for the older one.
            const bool older = c.journal.starts_with(line::kOlderJournalHeader + std::string("\n"));
            const bool withoutJob = c.journal.starts_with(line::kJournalHeaderWithoutJob + std::string("\n"));
            // A new row keeps the width of the header it is added under: 7 commas make 8 fields,
            // 10 make 11, and the current 11 make 12.
            EXPECT_EQ(std::count(lines[1].begin(), lines[1].end(), ','), older ? 7 : withoutJob ? 10 : 11)
                << lines[1];
            EXPECT_EQ(cli.errHas("начат прежней версией программы"), older) << cli.err.str();
        }
    }
}

// The start number is given in hex and is three bytes long, so 0x123456 must lie at 0x20 as 56 34
// 12, low byte first. The same spec is tried in both memories that --serial-in names here.
TEST_P(CliProductionKept, SerialInTheEepromAndTheUserPage) {
    TempDir dir;
    WriteHexFile(dir.file("data.eep"), Pattern(2048));
    WriteText(dir.file("page.bin"), std::string(64, '\x55'));
    for (const std::string memory : {"eeprom", "userpage"}) {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(5);
        const std::string file = memory == "eeprom" ? dir.file("data.eep") : dir.file("page.bin");
        std::vector<std::string> arguments = {"-c",
                                              "ЛМ201",
                                              "--journal",
                                              dir.file(memory + ".csv"),
                                              "--serial",
                                              "0x20:3:0x123456",
                                              "--serial-in",
                                              memory,
                                              "--write-" + memory,
                                              file,
                                              "--verify-" + memory};
        // A separate database for each memory, like the separate journal above, makes the second
        // pass start from 0x123456 again and not from the number after it.
        if (GetParam() == Keeper::Database) {
            arguments.insert(arguments.end(), {"--db", dir.file(memory + ".db")});
        }
        EXPECT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
        const std::span<const std::uint8_t> bytes = memory == "eeprom" ? chip.eeprom() : chip.userPage();
        EXPECT_EQ(bytes[0x20], 0x56) << memory;
        EXPECT_EQ(bytes[0x21], 0x34) << memory;
        EXPECT_EQ(bytes[0x22], 0x12) << memory;
    }
}

} // namespace
} // namespace strizh::clitest
