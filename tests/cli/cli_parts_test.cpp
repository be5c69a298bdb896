// The parts of strizh-cli on their own: names, values, the CRC, the journal line, the serial
// number and its state file, and the progress display.
#include "CliHarness.h"
#include "cli/CliOptions.h"
#include "cli/CliPlan.h"
#include "cli/Console.h"
#include "line/Crc32.h"
#include "line/FileSerialSequence.h"
#include "line/Journal.h"
#include "cli/NamesAndValues.h"
#include "line/SerialNumbers.h"

#include <string_view>

namespace strizh::clitest {
namespace {

TEST(CliNames, ChipsByListTextLabelAndLatinSpelling) {
    // The number is the chip's place in the chip list, the same index that chipAt takes in the
    // tests below: 1 is Atmega16, 3 is atmega128 and 5 is ЛМ201. Letter case, in Cyrillic too, and
    // spaces around the name do not matter.
    const std::vector<std::pair<std::string, int>> cases = {
        {"ЛМ101", 0},    {"лм101", 0},      {"LM101", 0},     {"lm102", 4},   {"Atmega16", 1},
        {"ATMEGA16", 1}, {"ATmega8535", 2}, {"atmega128", 3}, {" ЛМ201 ", 5}, {"Лм202", 6},
    };
    for (const auto& [name, index] : cases) {
        EXPECT_EQ(cli::FindChip(name), std::optional<int>(index)) << name;
    }
    // A beginning such as "ЛМ10" or "LM" is not completed to a chip, and Cyrillic letters that
    // merely look Latin do not match a Latin name.
    for (const char* unknown : {"", "Atmega32", "ЛМ10", "LM", "АТmega16" /* Cyrillic А */}) {
        EXPECT_EQ(cli::FindChip(unknown), std::nullopt) << unknown;
    }
}

TEST(CliNames, FrequenciesInEverySpelling) {
    // Either a comma or a point may mark the fraction: 62,5 kHz and 62.5k both give 62500. A
    // number with no unit is in hertz.
    const std::vector<std::pair<std::string, long>> cases = {
        {"125k", 125000},   {"125кГц", 125000}, {"125 KHZ", 125000}, {"1M", 1000000},  {"1МГц", 1000000},
        {"62,5кГц", 62500}, {"62.5k", 62500},   {"500000", 500000},  {"32кгц", 32000}, {"2 MHz", 2000000},
    };
    for (const auto& [text, hertz] : cases) {
        EXPECT_EQ(cli::FrequencyHz(text), std::optional<long>(hertz)) << text;
    }
    // A unit without a number, a second comma and an unknown unit are all refused, rather than
    // read as far as they make sense.
    for (const char* bad : {"", "k", "fast", "1,2,3k", "12q", "1GHz"}) {
        EXPECT_EQ(cli::FrequencyHz(bad), std::nullopt) << bad;
    }
    EXPECT_EQ(cli::FindClockItem(link::kTargetClockItems, "2M"), std::optional<int>(1));
    // 3M is spelled like the accepted 1M, but the list has no such item, and no nearest one is
    // chosen for it.
    EXPECT_EQ(cli::FindClockItem(link::kIspClockItems, "3M"), std::nullopt);
}

TEST(CliValues, ConfigurationValuesByLayout) {
    std::string error;
    const auto avr = cli::ParseConfigValues("low=0xE1,high=0x99", chips::chipAt(1), error);
    ASSERT_TRUE(avr) << error;
    // This chip takes no extended byte, so the third place is filled with 0xFF.
    EXPECT_EQ(*avr, (chips::ConfigBytes{0xE1, 0x99, 0xFF}));
    // Names may come in any order and letter case, and values in decimal: 225 is 0xE1.
    const auto extended = cli::ParseConfigValues("HIGH=0x99,ext=0xFD,low=225", chips::chipAt(3), error);
    ASSERT_TRUE(extended) << error;
    EXPECT_EQ(*extended, (chips::ConfigBytes{0xE1, 0x99, 0xFD}));
    // A chip with a single configuration byte takes it bare, as "byte" or as "low"; 30 is 0x1E.
    for (const char* single : {"0x1E", "byte=0x1E", "low=30"}) {
        const auto mcs51 = cli::ParseConfigValues(single, chips::chipAt(5), error);
        ASSERT_TRUE(mcs51) << single << ": " << error;
        EXPECT_EQ(mcs51->low, 0x1E);
    }
    // The text always runs low, high, ext, although the values above were given with HIGH first.
    EXPECT_EQ(cli::ConfigValuesText(*extended, chips::chipAt(3)), "low=0xE1,high=0x99,ext=0xFD");
    EXPECT_EQ(cli::ConfigValuesText({0x1E, 0xFF, 0xFF}, chips::chipAt(6)), "0x1E");
    // A name given twice is refused even when both values agree.
    EXPECT_FALSE(cli::ParseConfigValues("low=0xE1,low=0xE1,high=0x99", chips::chipAt(1), error));
    EXPECT_FALSE(cli::ParseConfigValues("0x1E,0x1E", chips::chipAt(5), error));
    EXPECT_FALSE(cli::ParseConfigValues("low=,high=0x99", chips::chipAt(1), error));
}

TEST(CliValues, LockValuesNameAnEntryOfEveryList) {
    std::string error;
    EXPECT_EQ(cli::ParseLockValue("0xFC", chips::chipAt(1), error), std::optional<std::uint8_t>(0xFC));
    EXPECT_EQ(cli::ParseLockValue("0xC0", chips::chipAt(1), error), std::optional<std::uint8_t>(0xC0));
    // The value fits a byte but names no entry of this chip's lock list, so it is refused and not
    // rounded to a neighbour.
    EXPECT_EQ(cli::ParseLockValue("0xFD", chips::chipAt(1), error), std::nullopt);
    EXPECT_EQ(cli::ParseLockValue("0x7C", chips::chipAt(1), error), std::nullopt);
    EXPECT_EQ(cli::ParseLockValue("0x4", chips::chipAt(5), error), std::optional<std::uint8_t>(0x4));
    // 0xE6 is 0x6 with the upper three bits set, and it comes back with them cleared. 0x16 below
    // sets only one of them and is refused.
    EXPECT_EQ(cli::ParseLockValue("0xE6", chips::chipAt(5), error), std::optional<std::uint8_t>(0x6));
    EXPECT_EQ(cli::ParseLockValue("0x3", chips::chipAt(5), error), std::nullopt);
    EXPECT_EQ(cli::ParseLockValue("0x16", chips::chipAt(5), error), std::nullopt);
}

TEST(CliValues, SerialSpec) {
    std::string error;
    // The fields are address, length, first number and an optional step, which is 1 when left out.
    const auto spec = cli::ParseSerialSpec("0x3FF0:4:1000", error);
    ASSERT_TRUE(spec) << error;
    EXPECT_EQ(spec->address, 0x3FF0U);
    EXPECT_EQ(spec->length, 4);
    EXPECT_EQ(spec->start, 1000U);
    EXPECT_EQ(spec->step, 1U);
    EXPECT_EQ(cli::ParseSerialSpec("16:2:0x10:3", error)->step, 3U);
    // Besides wrong field counts and text that is no number, these cover the limits: a length must
    // be 1 to 8 bytes, a step must not be 0, and an address of 0x1000000 is too large.
    for (const char* bad : {"", "1:2", "1:2:3:4:5", "x:2:1", "0:0:1", "0:9:1", "0:2:1:0", "0x1000000:1:1"}) {
        EXPECT_FALSE(cli::ParseSerialSpec(bad, error)) << bad;
    }
}

TEST(CliSerial, LittleEndianIntoTheCellsAndOnlyWhatFits) {
    images::MemoryImage image;
    const line::SerialSpec spec{.address = 0x100, .length = 3, .start = 0, .step = 1};
    line::PutSerial(image, spec, 0x0A0B0C);
    EXPECT_EQ(image.cellText(0x100), "0C");
    EXPECT_EQ(image.cellText(0x101), "0B");
    EXPECT_EQ(image.cellText(0x102), "0A");
    // The cell after the last of the 3 bytes must stay empty, so the number never spills over its
    // length.
    EXPECT_EQ(image.cellText(0x103), "");
    EXPECT_TRUE(line::SerialFits(spec, 0xFFFFFF));
    // Three bytes hold up to 0xFFFFFF; one more needs a fourth.
    EXPECT_FALSE(line::SerialFits(spec, 0x1000000));
    // Eight bytes hold every 64-bit number. This width is an edge case because shifting a 64-bit
    // value by 64 bits is undefined in C++.
    EXPECT_TRUE(line::SerialFits({.address = 0, .length = 8, .start = 0, .step = 1}, ~std::uint64_t{0}));
}

TEST(CliSerial, StateFileRoundTripAndNoTemporaryLeftBehind) {
    TempDir dir;
    const std::string path = dir.file("line.csv.serial");
    const line::SerialSpec spec{.address = 0, .length = 4, .start = 41, .step = 1};
    std::string error;
    {
        // A missing state file is no error: the sequence begins at the spec's own start, 41.
        line::FileSerialSequence sequence(path, spec, error);
        EXPECT_TRUE(error.empty());
        EXPECT_FALSE(sequence.fromFile());
        ASSERT_EQ(sequence.reserve().number, std::optional<std::uint64_t>(41));
        // The result is an error text, so an empty string means the number was stored.
        ASSERT_EQ(sequence.commitPassed(41), "");
    }
    // The same spec is given again with its start of 41, but the stored state wins and the next
    // number is 42, so 41 is not given out twice.
    line::FileSerialSequence again(path, spec, error);
    EXPECT_TRUE(error.empty());
    EXPECT_TRUE(again.fromFile());
    EXPECT_EQ(again.upcoming(), 42U);
    int files = 0;
    // Only the state file itself may be in the directory; a temporary left from saving would make
    // it 2.
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
        ++files;
    }
    EXPECT_EQ(files, 1);
    // An empty state file is not treated like a missing one. Starting again at 41 would repeat a
    // number, so an error is reported instead.
    WriteText(path, "");
    line::FileSerialSequence broken(path, spec, error);
    EXPECT_FALSE(error.empty());
}

TEST(CliJournal, Crc32OfTheCheckString) {
    const std::string_view check = "123456789";
    // 0xCBF43926 is the well-known check value of the common CRC-32 for these nine digits, so a
    // wrong polynomial, start value or bit order shows up here.
    EXPECT_EQ(line::Crc32({reinterpret_cast<const std::uint8_t*>(check.data()), check.size()}), 0xCBF43926U);
    EXPECT_EQ(line::Crc32({}), 0U);
}

TEST(CliJournal, LineQuotesWhatCsvNeeds) {
    line::JournalEntry entry;
    entry.time = "2026-12-15T10:23:45+03:00";
    entry.chip = "ЛМ201";
    // A quote inside a field is doubled and the field put in quotes; a field with a comma is
    // quoted too, and the rest stay bare.
    entry.signature = "1E 51 \"?\"";
    entry.actions = "erase=ok,write-flash=ok";
    entry.passed = true;
    // Shorter than eight digits on purpose: the column must be padded to 00000abc.
    entry.flashCrc = 0xABC;
    entry.serial = 17;
    entry.adapter = "SN,7";
    entry.database = "5f0c";
    entry.pool = "0x3FF0:4:1:1";
    entry.station = "st,1";
    entry.job = "9f86d081";
    EXPECT_EQ(line::JournalLine(entry), "2026-12-15T10:23:45+03:00,ЛМ201,\"1E 51 \"\"?\"\"\",\"erase=ok,write-flash=ok\","
                                       "pass,00000abc,17,\"SN,7\",5f0c,0x3FF0:4:1:1,\"st,1\",9f86d081");
    EXPECT_EQ(line::JournalLine(entry, line::JournalColumns::ToStation),
              "2026-12-15T10:23:45+03:00,ЛМ201,\"1E 51 \"\"?\"\"\",\"erase=ok,write-flash=ok\","
              "pass,00000abc,17,\"SN,7\",5f0c,0x3FF0:4:1:1,\"st,1\"")
        << "a journal of the previous columns goes on without the job";
    EXPECT_EQ(line::JournalLine(entry, line::JournalColumns::ToAdapter), "2026-12-15T10:23:45+03:00,ЛМ201,\"1E 51 \"\"?\"\"\",\"erase=ok,write-flash=ok\","
                                             "pass,00000abc,17,\"SN,7\"")
        << "an older journal goes on in its own columns";
    entry.passed = false;
    entry.flashCrc.reset();
    entry.serial.reset();
    entry.adapter.clear();
    entry.database.clear();
    entry.pool.clear();
    entry.station.clear();
    entry.job.clear();
    // Empty columns keep their commas, so the row is as wide as any other.
    EXPECT_TRUE(line::JournalLine(entry).ends_with(",fail,,,,,,,"));
}

TEST(CliJournal, HeaderOnceThenOneLinePerChip) {
    TempDir dir;
    const std::string path = dir.file("j.csv");
    line::JournalEntry entry;
    entry.chip = "Atmega16";
    // AppendJournal gives a value that tests true on failure, so false here means the line was
    // written.
    ASSERT_FALSE(line::AppendJournal(path, entry));
    ASSERT_FALSE(line::AppendJournal(path, entry));
    EXPECT_EQ(ReadText(path),
              std::string(line::kJournalHeader) + "\n,Atmega16,,,fail,,,,,,,\n,Atmega16,,,fail,,,,,,,\n");
    // A missing directory is not created; the failure goes back to the caller.
    EXPECT_TRUE(line::AppendJournal(dir.file("no/such/dir.csv"), entry));
}

TEST(CliJournal, IsoTimestampHasTheOffsetWithAColon) {
    const std::string stamp = line::IsoTimestamp(std::chrono::system_clock::now());
    // 19 characters of date and time and 6 of offset, as in +03:00, whose colon is at index 22.
    ASSERT_EQ(stamp.size(), 25U) << stamp;
    EXPECT_EQ(stamp[10], 'T');
    EXPECT_EQ(stamp[22], ':');
}

// A console whose clock moves 100 ms per progress step.
struct ConsoleRig {
    // The clock reads `now` through `this`, so a rig must not be copied or moved. `out`, `err` and
    // `now` are declared before `console` because members are built in that order.
    explicit ConsoleRig(cli::ConsoleSettings settings)
        : console(out, err, settings, [this] { return now; }) {}
    void run(int steps, std::chrono::milliseconds perStep = std::chrono::milliseconds(100)) {
        console.beginAction("write-flash");
        console.progressRange(0, steps);
        for (int i = 0; i < steps; ++i) {
            now += perStep;
            console.progressPosition(i);
        }
        // The position falls back to 0 before the action ends, and the display must not follow it:
        // the last line still has to show 100%.
        console.progressPosition(0);
        console.endAction(true);
    }
    std::ostringstream out;
    std::ostringstream err;
    std::chrono::steady_clock::time_point now{};
    cli::Console console;
};

TEST(CliConsole, WithoutATerminalALineEveryTenthAtMost) {
    ConsoleRig rig({});
    rig.run(512);
    const std::vector<std::string> lines = CliHarness::Lines(rig.err);
    ASSERT_EQ(lines.size(), 10U) << rig.err.str();
    // Position 51 of 512 is just under a tenth and position 52 just over it. That one comes with
    // the 53rd step, at 5.3 s.
    EXPECT_EQ(lines.front(), "write-flash: 10%  5.3 с");
    EXPECT_EQ(lines.back(), "write-flash: 100%  51.2 с");
    EXPECT_TRUE(rig.out.str().empty());
}

TEST(CliConsole, WithoutATerminalAQuickOperationShowsNoSteps) {
    ConsoleRig rig({});
    // The same 512 steps now take about half a second in all, so passing a tenth is not enough for
    // a line: time counts as well.
    rig.run(512, std::chrono::milliseconds(1));
    EXPECT_EQ(rig.err.str(), "");
}

TEST(CliConsole, OnATerminalOneLineRedrawnInPlace) {
    ConsoleRig rig({.errIsTerminal = true});
    rig.run(128);
    const std::string text = rig.err.str();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << "one line per operation";
    // The bar is redrawn by returning to the start of the line, so there are many carriage returns
    // but a single line end.
    EXPECT_GT(std::count(text.begin(), text.end(), '\r'), 50);
    EXPECT_TRUE(text.ends_with("write-flash  [####################] 100%  12.8 с\n")) << text;
}

TEST(CliConsole, ALogLineDuringProgressKeepsTheBarBelowIt) {
    ConsoleRig rig({.errIsTerminal = true});
    rig.console.beginAction("read-flash");
    rig.console.progressRange(0, 10);
    rig.console.progressPosition(5);
    rig.console.setLogColour(report::LogColour::Red);
    rig.console.logLine("ERR\n");
    const std::string text = rig.err.str();
    // The bar's line is cleared first, then the log line is written in red with the colour reset
    // before its line end, and the bar is drawn again below. Position 5 of 10 fills 10 of the 20
    // marks.
    EXPECT_NE(text.find("\r\033[K\033[31mERR\033[0m\n\r\033[Kread-flash  [##########----------]  50%"),
              std::string::npos)
        << text;
}

TEST(CliConsole, QuietAndJsonDrawNoProgress) {
    ConsoleRig quiet({.quiet = true});
    quiet.run(64);
    EXPECT_EQ(quiet.err.str(), "");
    ConsoleRig json({.json = true});
    json.run(64);
    EXPECT_EQ(json.err.str(), "");
    // With --json the steps still go out, as events on standard output.
    EXPECT_NE(json.out.str().find("\"event\":\"progress\""), std::string::npos);
}

TEST(CliOptions, ActionsKeepTheirOrderAndOptionalArguments) {
    const cli::ParsedCommandLine parsed = cli::ParseCommandLine(
        {"--verify-flash", "--erase", "--write-flash=a.hex", "-c", "x", "--verify-flash", "b.hex",
         "--verify-lock", "--reset", "--verify-config=low=1,high=2"});
    ASSERT_TRUE(parsed.error.empty()) << parsed.error;
    const std::vector<cli::ActionRequest>& actions = parsed.options.actions;
    // -c is not an action and takes no place in the list, so the second --verify-flash is number
    // 3.
    ASSERT_EQ(actions.size(), 7U);
    EXPECT_EQ(actions[0].kind, cli::ActionKind::VerifyFlash);
    EXPECT_EQ(actions[0].argument, "");
    EXPECT_EQ(actions[2].argument, "a.hex");
    EXPECT_EQ(actions[3].argument, "b.hex");
    EXPECT_EQ(actions[4].kind, cli::ActionKind::VerifyLock);
    EXPECT_EQ(actions[4].argument, "");
    EXPECT_EQ(actions[5].kind, cli::ActionKind::Reset);
    EXPECT_EQ(actions[6].argument, "low=1,high=2");
    EXPECT_EQ(parsed.options.chip, "x");
}

} // namespace
} // namespace strizh::clitest
