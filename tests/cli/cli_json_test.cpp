// --json: one JSON object per line on standard output, and nothing else there.
#include "CliHarness.h"
#include "sim/SimChip.h"

#include <nlohmann/json.hpp>

namespace strizh::clitest {
namespace {

using nlohmann::json;

// Each captured line is parsed on its own, so plain text on standard output ends the test with an
// exception, while a value that is no object or has no "event" is recorded as a failure and
// parsing goes on. The events keep the order of the output, which the checks by index rely on.
std::vector<json> Events(const CliHarness& cli) {
    std::vector<json> events;
    for (const std::string& line : cli.outLines()) {
        events.push_back(json::parse(line)); // throws on anything that is not JSON
        EXPECT_TRUE(events.back().is_object()) << line;
        EXPECT_TRUE(events.back().contains("event")) << line;
    }
    return events;
}

// Every event passed in must have the key "event", because operator[] on a const json cannot add a
// missing one. "action" may be absent: value() then gives "", so an event without an action never
// matches a named one.
std::vector<json> Where(const std::vector<json>& events, std::string_view event, std::string_view action) {
    std::vector<json> found;
    for (const json& e : events) {
        if (e["event"] == event && e.value("action", "") == action) {
            found.push_back(e);
        }
    }
    return found;
}

TEST(CliJson, EveryEventParsesAndTellsStartProgressAndResult) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    WriteHexFile(dir.file("flash.hex"), Pattern(16384));
    ASSERT_EQ(cli.run({"--json", "-c", "Atmega16", "--write-flash", dir.file("flash.hex"), "--verify-flash",
                       "--read-config", "--signature"}),
              cli::kExitOk)
        << cli.err.str();
    const std::vector<json> events = Events(cli);

    ASSERT_EQ(Where(events, "result", "connect").size(), 1U);
    EXPECT_EQ(Where(events, "result", "connect")[0]["ok"], true);

    const std::vector<json> writeStart = Where(events, "start", "write-flash");
    ASSERT_EQ(writeStart.size(), 1U);
    EXPECT_EQ(writeStart[0]["file"], dir.file("flash.hex"));
    const std::vector<json> progress = Where(events, "progress", "write-flash");
    ASSERT_FALSE(progress.empty());
    // Starting at -1 lets a first step of 0 percent pass the strict comparison. After that each
    // percentage may come only once: 0, 1, 1 fails at the second 1.
    int last = -1;
    for (const json& step : progress) {
        EXPECT_GT(step["percent"].get<int>(), last);
        last = step["percent"].get<int>();
    }
    EXPECT_LE(last, 100);
    // at(0) throws when the event is missing, so the test fails there instead of reading past the
    // end of an empty vector.
    const json write = Where(events, "result", "write-flash").at(0);
    EXPECT_EQ(write["ok"], true);
    EXPECT_EQ(write["status"], "completed");
    EXPECT_EQ(write["failedTransfers"], 0);

    // --verify-flash was given no file of its own here, yet it has to report a match after the
    // write before it in the same run.
    const json verify = Where(events, "result", "verify-flash").at(0);
    EXPECT_EQ(verify["matched"], true);
    EXPECT_EQ(Where(events, "result", "read-config").at(0)["config"], "low=0xE1,high=0x99");
    EXPECT_EQ(Where(events, "result", "signature").at(0)["signature"], "1E 94 03");

    // Log lines stay on standard error.
    EXPECT_TRUE(cli.errHas("Программирование выполнено"));
}

TEST(CliJson, AFailedCompareNamesItsFirstMismatch) {
    TempDir dir;
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(1);
    const std::vector<std::uint8_t> bytes = Pattern(16384);
    // The bytes go straight into the simulated Flash, so the verify has something to compare
    // without a write before it.
    std::copy(bytes.begin(), bytes.end(), chip.flash().begin());
    // One cell differs from the file. This works only while Pattern gives something other than 0
    // at 0x2345.
    chip.flash()[0x2345] = 0;
    WriteHexFile(dir.file("flash.hex"), bytes);
    ASSERT_EQ(cli.run({"--json", "-c", "Atmega16", "--verify-flash", dir.file("flash.hex"), "--signature"}),
              cli::kExitFailed);
    const std::vector<json> events = Events(cli);
    const json verify = Where(events, "result", "verify-flash").at(0);
    EXPECT_EQ(verify["ok"], false);
    EXPECT_EQ(verify["matched"], false);
    // The same address appears in two forms: here as the JSON number 9029, and in "outcome" as
    // hexadecimal text ending in h.
    EXPECT_EQ(verify["firstMismatch"], 0x2345);
    EXPECT_EQ(verify["outcome"], "mismatch@2345h");
    EXPECT_TRUE(Where(events, "start", "signature").empty()) << "the sequence stopped";
}

TEST(CliJson, NoAdapterIsAFailedConnection) {
    CliHarness cli;
    cli.bus.detach(*cli.adapter);
    ASSERT_EQ(cli.run({"--json", "-c", "Atmega16", "--erase"}), cli::kExitNoAdapter);
    const std::vector<json> events = Events(cli);
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[1]["event"], "result");
    EXPECT_EQ(events[1]["ok"], false);
    // Whole objects are compared, so an added key in the summary would fail the test, while the
    // order of the keys does not matter.
    EXPECT_EQ(events[2], json::parse(R"({"event":"summary","ok":false})")) << "every run ends with its summary";
}

// A file name is bytes, not text: one from an old Latin-1 file system must not break the line,
// nor must a name holding control characters split it.
TEST(CliJson, AFileNameThatIsNotUtf8HasItsBadBytesReplaced) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    // A \x escape takes in every hexadecimal digit after it. Both end where they should because
    // "g" and "." are not such digits; a letter from a to f there would change the byte.
    const std::string name = dir.file("pr\xF6gramm-\xFF.hex"); // "ö" in Latin-1, then a byte never in UTF-8
    WriteHexFile(name, Pattern(256));
    ASSERT_EQ(cli.run({"--json", "-c", "Atmega16", "--write-flash", name}), cli::kExitOk) << cli.err.str();
    const std::vector<json> events = Events(cli);
    const std::vector<json> start = Where(events, "start", "write-flash");
    ASSERT_EQ(start.size(), 1U);
    // Each bad byte becomes one U+FFFD, and the valid text around it is kept.
    EXPECT_EQ(start[0]["file"], dir.file("pr\uFFFDgramm-\uFFFD.hex"));
    EXPECT_EQ(Where(events, "result", "write-flash").at(0)["ok"], true) << "the name's bytes still reach the file";
}

TEST(CliJson, AFileNameWithControlCharactersStaysOnOneLine) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    const std::string name = dir.file("a\tb\nc\rd\x01\x1F\x7F\"q\\e.hex");
    WriteHexFile(name, Pattern(256));
    ASSERT_EQ(cli.run({"--json", "-c", "Atmega16", "--write-flash", name}), cli::kExitOk) << cli.err.str();
    const std::vector<json> events = Events(cli); // a raw line end would have split a line in two
    const std::vector<json> start = Where(events, "start", "write-flash");
    ASSERT_EQ(start.size(), 1U);
    // Parsing undoes the escapes, so the name must come back byte for byte. It is all ASCII, so
    // nothing in it is replaced as in the test above.
    EXPECT_EQ(start[0]["file"], name);
}

} // namespace
} // namespace strizh::clitest
