// Several strizh-cli stations, each a process of its own, on one throwaway PostgreSQL server: the
// shared serial pool, a station killed mid-chip and started again, and the password that must not
// appear anywhere.
#include "CliHarness.h"
#include "production/ProductionRig.h"
#include "shiftreport/HtmlTables.h"

#include <csignal>
#include <nlohmann/json.hpp>
#include <optional>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

// posix_spawn hands this environment to each station as it stands at that moment. A variable meant
// for a station must therefore be set before its Station is constructed, and may be put back right
// after, since the child has its own copy.
extern char** environ;

namespace strizh::clitest {
namespace {

// A strizh-cli process with its standard output on a pipe (or into a file) and its standard error
// in a file.
class Station {
  public:
    // Starts the process at once. With no outFile its output goes to a pipe, to be read with
    // readLine or rest; with one, out_ stays null and those two must not be called. Both files are
    // truncated, so a name used again loses the text of the earlier run.
    Station(const std::vector<std::string>& arguments, const std::string& errFile,
            const std::string& outFile = {}) {
        // Close-on-exec keeps the original pipe ends out of every station spawned while this one
        // is open; the copy made by dup2 on standard output does not carry the flag and survives.
        // A write end left in another station would hold back the end of output after this one had
        // died.
        int pipeEnds[2] = {-1, -1};
        if (outFile.empty() && ::pipe2(pipeEnds, O_CLOEXEC) != 0) {
            throw std::runtime_error("pipe failed");
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (outFile.empty()) {
            posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
        } else {
            posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                             O_WRONLY | O_CREAT | O_TRUNC, 0644);
        }
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // argv points into these strings, so words must be complete before the pointers are taken:
        // growing the vector later could move them. The first word is the program's own path, as
        // argv[0].
        std::vector<std::string> words = {STRIZH_CLI_BINARY};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) {
            argv.push_back(word.data());
        }
        // posix_spawn takes no count and finds the end of the arguments by this null pointer.
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, STRIZH_CLI_BINARY, &actions, nullptr, argv.data(), environ) != 0) {
            throw std::runtime_error("posix_spawn failed");
        }
        posix_spawn_file_actions_destroy(&actions);
        // The parent gives up its own write end. If it kept it, the pipe would still have a writer
        // after the station's exit, and readLine would block instead of seeing the end.
        if (outFile.empty()) {
            ::close(pipeEnds[1]);
            out_ = ::fdopen(pipeEnds[0], "r");
        }
    }
    // Covers a test that leaves early, for example by a failed ASSERT: the station is killed and
    // reaped, so it does not go on working on the database or stay a zombie.
    ~Station() {
        // After wait() pid_ is -1, which kill() takes to mean every process the caller may signal,
        // so the check must come before the signal.
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        if (out_ != nullptr) {
            std::fclose(out_);
        }
    }
    // The process and the stream have one owner; a copy would reap and close them a second time.
    // Tests that keep stations in a vector hold them by unique_ptr.
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    // The next line of standard output; false at its end.
    bool readLine(std::string& line) {
        // Blocks until the station has written a whole line or closed its output. An empty line
        // inside the output still returns true, with line empty.
        line.clear();
        for (int c = std::fgetc(out_); c != EOF; c = std::fgetc(out_)) {
            if (c == '\n') {
                return true;
            }
            line += static_cast<char>(c);
        }
        // A last line without its newline, as a killed station may leave, is still handed over
        // once; the call after it returns false.
        return !line.empty();
    }
    // Reads to the end of output, which comes when the station exits, so it also waits for the
    // work to finish. Call it before wait(): with nobody reading, a full pipe would block the
    // station and wait() would not return. Each line gets a newline, even an unfinished last one.
    std::string rest() {
        std::string text;
        for (std::string line; readLine(line);) {
            text += line + "\n";
        }
        return text;
    }
    // Sends the signal and returns; wait() must follow to reap the process, and must not come
    // first, because it clears pid_.
    void kill() { ::kill(pid_, SIGKILL); }
    // The exit code; -1 when killed.
    int wait() {
        // Blocks until the process ends. A status that is not a normal exit, such as death by
        // SIGKILL, gives -1, which no real exit code can equal.
        int status = 0;
        ::waitpid(pid_, &status, 0);
        // Marks the process as reaped, so the destructor neither signals nor waits for a pid the
        // system may have given to another process.
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

  private:
    // Above zero from a successful spawn until wait().
    pid_t pid_ = -1;
    // The reading end of the pipe; null when standard output goes to a file.
    FILE* out_ = nullptr;
};

// The chip results in JSON output: how many passed and how many failed.
std::pair<int, int> ChipResults(const std::string& out) {
    // Lines are matched as text, so this relies on the compact writing and on event and action
    // standing first and side by side. A chip result without "ok":true counts as failed, so first
    // plus second is the number of chips finished.
    std::pair<int, int> counts;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        if (line.find("\"event\":\"result\",\"action\":\"chip\"") != std::string::npos) {
            (line.find("\"ok\":true") != std::string::npos ? counts.first : counts.second) += 1;
        }
    }
    return counts;
}

// The order matters: tests change this list by position. Items 3 to 5 are the two adapters and the
// gang switch, item 9 is the value of --simulate-faulty and item 19 the spool's path. An argument
// added before one of them shifts those indexes. The spool is named after the station, so two
// starts under one name share it unless a test replaces item 19.
std::vector<std::string> StationLine(const std::string& uri, const std::string& name, int count,
                                     const TempDir& dir) {
    return {"-c",
            "Atmega16",
            "--simulate",
            "--simulate-adapters",
            "2",
            "--gang",
            "--simulate-latency",
            "1",
            "--simulate-faulty",
            "3",
            "--repeat",
            "--count",
            std::to_string(count),
            "--json",
            "--db",
            uri,
            "--station",
            name,
            "--spool",
            dir.file(name + ".spool"),
            "--serial",
            "0x3FF0:4:1",
            "--write-flash",
            dir.file("fw.hex"),
            "--verify-flash"};
}

// Plain text search, with the same dependence on key order and spacing as ChipResults.
bool Has(const std::string& line, std::string_view what) {
    return line.find(what) != std::string::npos;
}

// The stations' own output is the reference: passes and failures are added up from the JSON lines
// of all five runs, then compared with the chip records, the serial numbers and the shift report.
// A result missing from either side breaks the sums.
TEST(CliStations, FourStationsShareOnePoolAndAKilledOneBurnsOnlyWhatItHeld) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    const std::string uri = productiontest::FreshPostgresDatabase();
    constexpr int kChips = 6;

    // Station 1 writes to a pipe, because the test must react to its lines while it works.
    auto first = std::make_unique<Station>(StationLine(uri, "st-1", kChips, dir), dir.file("st-1.err"));
    std::vector<std::unique_ptr<Station>> others;
    for (int i = 2; i <= 4; ++i) {
        const std::string name = "st-" + std::to_string(i);
        // These three write to files: nobody reads them during the loop below, and a full pipe
        // would stall them.
        others.push_back(std::make_unique<Station>(StationLine(uri, name, kChips, dir),
                                                   dir.file(name + ".err"), dir.file(name + ".out")));
    }

    // Station 1 (two adapters in a gang) is killed once two chips are done and another one's
    // number is reserved and its write under way.
    std::string firstOut;
    // Three steps in order: two chip results, then a reservation, then write progress. A
    // reservation seen before the second result does not count, since its chip may be the one
    // whose result ends the wait.
    int results = 0;
    bool reserved = false;
    for (std::string line; first->readLine(line);) {
        firstOut += line + "\n";
        results += Has(line, "\"event\":\"result\",\"action\":\"chip\"") ? 1 : 0;
        reserved = reserved || (results >= 2 && Has(line, "\"event\":\"serial\",\"state\":\"reserved\""));
        if (reserved && Has(line, "\"event\":\"progress\",\"action\":\"write-flash\"")) {
            // The kill must land while the write is under way; stopping to read more lines first
            // would give the chip time to finish and leave nothing reserved.
            first->kill();
            break;
        }
    }
    // Fetches what the station had written before it died but the loop had not read. Those results
    // may already be in the database, so dropping them would make the sums below too small.
    firstOut += first->rest();
    // -1 shows that the signal ended it; a station that had finished its six chips would give an
    // exit code.
    EXPECT_EQ(first->wait(), -1);

    auto database = production::OpenDatabase(uri);
    // The numbers must be read before the restart, which turns them from reserved to burned. With
    // two adapters there may be more than one.
    std::vector<std::int64_t> held;
    for (const production::Row& row :
         database->query("SELECT n.value FROM serial_numbers n JOIN stations s ON s.id = n.station_id"
                         " WHERE s.name = 'st-1' AND n.state = 'reserved' ORDER BY n.value")) {
        held.push_back(row.integer(0));
    }
    ASSERT_FALSE(held.empty()) << "killed with a chip in work";

    // Started again at once on the same computer, it burns the numbers of the chips it lost.
    auto again = std::make_unique<Station>(StationLine(uri, "st-1", 3, dir), dir.file("st-1b.err"));
    const std::string againOut = again->rest();
    // Exit code 1 is accepted here, because simulated faulty chips are expected to fail; code 2
    // would mean that the run itself did not work.
    EXPECT_NE(again->wait(), 2) << ReadText(dir.file("st-1b.err"));
    for (const std::int64_t number : held) {
        EXPECT_NE(
            ReadText(dir.file("st-1b.err")).find("серийный номер " + std::to_string(number) + " сожжён"),
            std::string::npos)
            << ReadText(dir.file("st-1b.err"));
    }
    // --count takes in failed chips too, so passed and failed together must make three, however
    // they divide.
    EXPECT_EQ(ChipResults(againOut).first + ChipResults(againOut).second, 3);
    std::string everyOut = firstOut + againOut;
    // Index i belongs to station i + 2: others[0] is st-2 and others[2] is st-4.
    for (int i = 0; i < 3; ++i) {
        const std::string name = "st-" + std::to_string(i + 2);
        // Waiting first is fine here, as the output goes to a file, and it is needed so that the
        // file is complete when read.
        EXPECT_NE(others[static_cast<std::size_t>(i)]->wait(), 2) << ReadText(dir.file(name + ".err"));
        const std::string out = ReadText(dir.file(name + ".out"));
        EXPECT_EQ(ChipResults(out).first + ChipResults(out).second, kChips) << name;
        everyOut += out;
    }
    // Covers both starts of st-1 and the other three stations. The chip in work at the kill has no
    // result line and so is in neither number.
    const auto [passes, failures] = ChipResults(everyOut);
    EXPECT_GT(failures, 0) << "every third chip is write-protected";

    // Every passed chip has exactly one record and a number no other chip has.
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips WHERE passed = 1").at(0).integer(0), passes);
    // Equal to the count of passed chips above, so no two of them share a serial; COUNT(DISTINCT)
    // would come out lower for a duplicate or a null.
    EXPECT_EQ(database->query("SELECT COUNT(DISTINCT serial) FROM chips WHERE passed = 1").at(0).integer(0),
              passes);
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips WHERE passed = 0").at(0).integer(0), failures);
    // Failed chips hold none; every committed number is on its passed chip.
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips WHERE passed = 0 AND serial IS NOT NULL")
                  .at(0)
                  .integer(0),
              0);
    // Checks the link from the other side: each committed number must point to a passed chip that
    // carries the same value.
    EXPECT_EQ(database
                  ->query("SELECT COUNT(*) FROM serial_numbers n JOIN chips c ON c.id = n.chip_id"
                          " WHERE n.state = 'committed' AND c.serial = n.value AND c.passed = 1")
                  .at(0)
                  .integer(0),
              passes);
    // Nothing is held by anyone once the stations have stopped; the lost chip's number is burned.
    EXPECT_EQ(
        database->query("SELECT COUNT(*) FROM serial_numbers WHERE state = 'reserved'").at(0).integer(0), 0);
    for (const std::int64_t number : held) {
        EXPECT_EQ(
            database->query("SELECT state FROM serial_numbers WHERE value = $1", {number}).at(0).text(0),
            "burned");
    }
    // With the loop above this means the burned numbers are exactly the held ones: a chip that
    // failed in the ordinary way must not cost a number.
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM serial_numbers WHERE state = 'burned'").at(0).integer(0),
              static_cast<std::int64_t>(held.size()));
    // Every chip of every adapter has its record.
    EXPECT_EQ(database->query("SELECT COUNT(DISTINCT adapter) FROM chips").at(0).integer(0), 2);
    // Numbers are issued without gaps: used, returned for the next chip, or burned.
    EXPECT_EQ(database->query("SELECT MAX(value) - COUNT(*) FROM serial_numbers").at(0).integer(0), 0);

    // The shift report of the four stations: its page's tables say what the JSON report says.
    Station report({"--report", "--json", "--html", dir.file("shift.html"), "--db", uri}, dir.file("report.err"));
    // The report is one JSON document, unlike a station's output with one object per line, so it
    // is read whole before parsing.
    const nlohmann::json json = nlohmann::json::parse(report.rest());
    EXPECT_EQ(report.wait(), 0) << ReadText(dir.file("report.err"));
    const std::string html = ReadText(dir.file("shift.html"));
    shifttest::Table stations;
    std::int64_t passed = 0;
    std::int64_t failed = 0;
    // Builds the rows the page should show from the JSON report, as text like the table's cells.
    // The comparison below is of whole tables, so the stations must also come in the same order.
    for (const nlohmann::json& station : json["stations"]) {
        stations.push_back({station["station"], std::to_string(station["passed"].get<int>()),
                            std::to_string(station["failed"].get<int>())});
        passed += station["passed"].get<int>();
        failed += station["failed"].get<int>();
    }
    shifttest::Table shown = shifttest::HtmlTable(html, "table-stations");
    for (std::vector<std::string>& row : shown) {
        row.resize(3); // the total and the yield follow from these
    }
    EXPECT_EQ(shown, stations);
    // st-1 ran twice but has one row, with the chips of both starts in it.
    EXPECT_EQ(stations.size(), 4U);
    EXPECT_EQ(passed, passes);
    EXPECT_EQ(failed, failures);
    std::int64_t failedByAction = 0;
    const shifttest::Table byAction = shifttest::HtmlTable(html, "table-failures");
    // An ASSERT, because the loop below uses one index for both lists.
    ASSERT_EQ(byAction.size(), json["failures"].size());
    for (std::size_t i = 0; i < byAction.size(); ++i) {
        EXPECT_EQ(byAction[i][1], json["failures"][i]["words"]);
        EXPECT_EQ(byAction[i][2], std::to_string(json["failures"][i]["chips"].get<int>()));
        failedByAction += json["failures"][i]["chips"].get<int>();
    }
    EXPECT_EQ(failedByAction, failures);
    ASSERT_EQ(json["serials"].size(), 1U);
    EXPECT_EQ(json["serials"][0]["burned"], held.size());
    // Used numbers equal passed chips: a number given back by a failed chip counts once it is on a
    // good one.
    EXPECT_EQ(json["serials"][0]["used"], passes);
    const shifttest::Table serials = shifttest::HtmlTable(html, "table-serials");
    ASSERT_EQ(serials.size(), 1U);
    EXPECT_EQ(serials[0][3], std::to_string(passes));
    EXPECT_EQ(serials[0][6], json["serials"][0]["burnedRanges"]);
}

// Runs the test server's script: "pause" or "resume".
void Server(const std::string& command) {
    // Also called with "crash", "freeze" and "thaw" by the fault tests. STRIZH_PG_STATE must be
    // set, as its value goes straight into the command.
    const std::string line =
        std::string(STRIZH_PG_SERVER) + " " + command + " " + std::getenv("STRIZH_PG_STATE");
    // A failed ASSERT in a helper leaves the helper and not the test: the failure is recorded and
    // the caller goes on.
    ASSERT_EQ(std::system(line.c_str()), 0) << line;
}

// With one adapter the outage meets exactly one chip. The station must finish it, keep its record
// in the spool, wait, and write it once the server is back; hence one flushed record, one outage
// and one replay in the report.
TEST(CliStations, AStationRidesOutTheServerGoingAwayAndComingBack) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    const std::string uri = productiontest::FreshPostgresDatabase();
    std::vector<std::string> arguments = StationLine(uri, "st-away", 4, dir);
    // Erasing three items moves the later ones down: the value of --simulate-faulty goes from
    // index 9 to index 6, so the next line must come after this one.
    arguments.erase(arguments.begin() + 3, arguments.begin() + 6); // one adapter: one chip in work at a time
    arguments[6] = "100";                                          // and no write-protected chip
    Station station(arguments, dir.file("st.err"));
    std::string out;
    int results = 0;
    bool paused = false;
    bool spoolSeen = false;
    for (std::string line; station.readLine(line);) {
        out += line + "\n";
        results += Has(line, "\"event\":\"result\",\"action\":\"chip\"") ? 1 : 0;
        // results == 1 places the pause in the second chip, after one record has reached the
        // database in the normal way; paused keeps later progress lines from pausing again.
        if (!paused && results == 1 && Has(line, "\"event\":\"progress\",\"action\":\"write-flash\"")) {
            paused = true;
            Server("pause"); // the second chip is in work
        }
        // The station says it is waiting after the chip is done, so the spool can be read at this
        // point. It must be read before the server resumes, as the replay empties it.
        if (Has(line, "\"event\":\"wait\",\"for\":\"database\"")) {
            const std::string spool = ReadText(dir.file("st-away.spool"));
            spoolSeen = std::count(spool.begin(), spool.end(), '\n') == 2; // whose it is, and the record
            Server("resume");
        }
    }
    // Only chips in the 100th place would be faulty and the run has four, so nothing but a clean
    // exit is right.
    EXPECT_EQ(station.wait(), 0) << ReadText(dir.file("st.err"));
    EXPECT_TRUE(spoolSeen) << out;
    EXPECT_NE(out.find("{\"event\":\"database\",\"state\":\"unreachable\""), std::string::npos) << out;
    EXPECT_NE(out.find("{\"event\":\"database\",\"state\":\"online\",\"flushed\":1}"), std::string::npos)
        << out;
    EXPECT_EQ(ChipResults(out), std::make_pair(4, 0));
    auto database = production::OpenDatabase(uri);
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips WHERE passed = 1").at(0).integer(0), 4);
    EXPECT_EQ(
        database->query("SELECT COUNT(*) FROM serial_numbers WHERE state = 'committed'").at(0).integer(0), 4);
    // An empty spool together with four records shows that the saved one was moved to the
    // database, neither lost nor kept for a second replay.
    EXPECT_EQ(ReadText(dir.file("st-away.spool")), "");

    // The shift report shows the outage and the replay of the spool, in its page as in its JSON.
    Station report({"--report", "--json", "--html", dir.file("shift.html"), "--db", uri}, dir.file("report.err"));
    const nlohmann::json json = nlohmann::json::parse(report.rest());
    EXPECT_EQ(report.wait(), 0) << ReadText(dir.file("report.err"));
    ASSERT_EQ(json["outages"].size(), 1U) << json.dump();
    EXPECT_EQ(json["outages"][0]["station"], "st-away");
    EXPECT_LE(json["outages"][0]["from"].get<std::string>(), json["outages"][0]["to"].get<std::string>());
    ASSERT_EQ(json["replays"].size(), 1U) << json.dump();
    EXPECT_EQ(json["replays"][0]["records"], 1);
    const std::string html = ReadText(dir.file("shift.html"));
    EXPECT_EQ(shifttest::HtmlTable(html, "table-outages").size(), 1U);
    EXPECT_EQ(shifttest::HtmlTable(html, "table-replays").size(), 1U);
}

// How the server fails mid-chip, over which way in, and what brings it back (nothing: the station
// reconnects by itself).
struct ServerFault {
    // Goes into the test's name, the station's name and the spool's file name. GoogleTest takes
    // letters, digits and underscores there, hence "crash_tcp" with an underscore.
    std::string name;
    std::string fail;    // "crash", "freeze" or "terminate"
    std::string restore; // "resume", "thaw" or ""
    // Whether the station connects by TCP instead of the Unix socket; the Server script is used
    // the same way for both.
    bool tcp = false;
};

// Holds no state of its own; each test gets its ServerFault from GetParam().
class CliServerFaults : public ::testing::TestWithParam<ServerFault> {};

// The fresh database's URI over TCP on 127.0.0.1.
std::string OverTcp(const std::string& unixUri) {
    // The server's address comes from the state folder and the database's name from the socket
    // URI. Cutting at "/postgres" drops the default database and whatever follows it.
    std::string tcp = ReadText(std::string(std::getenv("STRIZH_PG_STATE")) + "/tcp-uri");
    tcp = tcp.substr(0, tcp.find("/postgres"));
    const std::size_t slash = unixUri.find("@/") + 1;
    return tcp + "/" + unixUri.substr(slash + 1, unixUri.find('?') - slash - 1);
}

// The fault comes during a write, after at least one finished chip. The station must report that
// it waits for the database, carry on once the server is back, and end with six passed chips, six
// different committed serials and an empty spool.
TEST_P(CliServerFaults, AGangOfTwoRidesOutTheServerFailingMidChip) {
    const ServerFault& fault = GetParam();
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    std::string uri = productiontest::FreshPostgresDatabase();
    if (fault.tcp) {
        uri = OverTcp(uri);
    }
    std::vector<std::string> arguments = StationLine(uri, "st-" + fault.name, 6, dir);
    arguments[9] = "100";                  // no write-protected chip
    ::setenv("STRIZH_DB_TIMEOUT", "2", 1); // a frozen server is left after 2 s, not 10
    // The child copies the environment here, so the time-out can be unset on the next line without
    // changing it for this station.
    Station station(arguments, dir.file("st.err"));
    ::unsetenv("STRIZH_DB_TIMEOUT");
    std::string out;
    int results = 0;
    bool failed = false;
    bool restored = false;
    const auto started = std::chrono::steady_clock::now();
    // Starts at zero. If the waiting line does not come, the limit on this time holds trivially,
    // and it is the check of restored that fails.
    std::chrono::steady_clock::duration waitAfterFault{};
    std::chrono::steady_clock::time_point failedAt;
    for (std::string line; station.readLine(line);) {
        out += line + "\n";
        results += Has(line, "\"event\":\"result\",\"action\":\"chip\"") ? 1 : 0;
        // failed makes the fault happen once, although progress lines keep coming.
        if (!failed && results >= 1 && Has(line, "\"event\":\"progress\",\"action\":\"write-flash\"")) {
            failed = true;
            failedAt = std::chrono::steady_clock::now();
            if (fault.fail == "terminate") {
                // Ends the stations' sessions while the server itself stays up. The condition on
                // pg_backend_pid() keeps the query from cutting its own connection.
                auto admin = production::OpenDatabase(uri);
                admin->query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity"
                             " WHERE application_name = 'strizh-cli' AND pid <> pg_backend_pid()");
            } else {
                Server(fault.fail);
            }
        }
        // The server is brought back on the first waiting line; until then the station has to live
        // with the fault. For "terminate" there is nothing to run, but the line must still appear.
        if (failed && !restored && Has(line, "\"event\":\"wait\",\"for\":\"database\"")) {
            restored = true;
            waitAfterFault = std::chrono::steady_clock::now() - failedAt;
            if (!fault.restore.empty()) {
                Server(fault.restore);
            }
        }
    }
    // The station ended without the waiting line, so the server is still down or frozen. It is put
    // back here, or the queries below and the tests after this one would fail with it.
    if (failed && !restored && !fault.restore.empty()) {
        Server(fault.restore);
    }
    EXPECT_EQ(station.wait(), 0) << ReadText(dir.file("st.err"));
    EXPECT_TRUE(restored) << "the waiting line\n" << out << ReadText(dir.file("st.err"));
    EXPECT_LT(waitAfterFault, std::chrono::seconds(12)) << "no wait outlasts the time-outs";
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(120));
    const auto [passes, failures] = ChipResults(out);
    EXPECT_EQ(passes, 6) << out;
    EXPECT_EQ(failures, 0);
    auto database = production::OpenDatabase(uri);
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips WHERE passed = 1").at(0).integer(0), passes);
    // A chip recorded twice would raise the count above, and a serial used twice would lower this
    // one; both must equal the six passes.
    EXPECT_EQ(database->query("SELECT COUNT(DISTINCT serial) FROM chips WHERE passed = 1").at(0).integer(0),
              passes);
    EXPECT_EQ(
        database->query("SELECT COUNT(*) FROM serial_numbers WHERE state = 'committed'").at(0).integer(0),
        passes);
    EXPECT_EQ(ReadText(dir.file("st-" + fault.name + ".spool")), "");
}

// Crash and freeze run over the socket and over TCP; terminated sessions run over the socket
// alone. The last argument names each case after its fault.
INSTANTIATE_TEST_SUITE_P(Server, CliServerFaults,
                         ::testing::Values(ServerFault{"crash", "crash", "resume", false},
                                           ServerFault{"crash_tcp", "crash", "resume", true},
                                           ServerFault{"freeze", "freeze", "thaw", false},
                                           ServerFault{"freeze_tcp", "freeze", "thaw", true},
                                           ServerFault{"terminate", "terminate", "", false}),
                         [](const ::testing::TestParamInfo<ServerFault>& info) { return info.param.name; });

// The server's pg_hba.conf, with a first line that refuses (or no longer refuses) one user.
void RefuseUser(const std::string& uri, const std::string& user, bool refuse) {
    std::string folder = ReadText(std::string(std::getenv("STRIZH_PG_STATE")) + "/folder");
    // The path was read from a file and may end in a newline, which would otherwise stand in the
    // middle of the file name below.
    folder.erase(folder.find_last_not_of('\n') + 1);
    const std::string file = folder + "/data/pg_hba.conf";
    std::string rules = ReadText(file);
    const std::string line = "local all " + user + " reject\n";
    // PostgreSQL uses the first line that matches, so the refusal must stand before the general
    // rules. "local" covers connections by Unix socket, the kind the refused station uses.
    if (refuse) {
        rules = line + rules;
    } else if (rules.starts_with(line)) {
        rules.erase(0, line.size());
    }
    // The temporary stream closes at the end of this statement, so the rules are on disk before
    // the reload.
    std::ofstream(file, std::ios::trunc) << rules;
    auto admin = production::OpenDatabase(uri);
    admin->query("SELECT pg_reload_conf()");
    // The rules are looked at when a connection is opened, so sessions the user already has would
    // live on. They are ended after the reload; ended earlier, the station could get back in under
    // the old rules.
    if (refuse) {
        admin->query("SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE usename = $1", {user});
    }
}

// Two starts share one station name. A loses the server in mid-chip for longer than its lease, B
// takes the name and completes two chips, then A is let back in. A must still write the chips it
// did, under its own generation, and then stop with exit code 1.
TEST(CliStations, AStationCutOffPastItsLeaseWritesWhatItDidAndStopsWhenAnotherTookItsName) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    const std::string uri = productiontest::FreshPostgresDatabase();
    // Station A's own user, so that the server can refuse it alone. Roles belong to the whole
    // server: this one is named after the test process (its digits make it safe to spell out).
    const std::string user = "line_a_" + std::to_string(::getpid());
    production::OpenDatabase(uri)->query("CREATE ROLE " + user + " LOGIN SUPERUSER");
    std::string uriA = uri;
    // Seven is the length of "strizh@": the user changes, while host, port and database stay the
    // same.
    uriA.replace(uriA.find("strizh@"), 7, user + "@");
    std::vector<std::string> lineA = StationLine(uriA, "st-twice", 12, dir);
    lineA[9] = "100";
    // Both starts bear the name st-twice and would otherwise be given the same spool file; A and B
    // get one each, so what A saved remains its own.
    lineA[19] = dir.file("a.spool");
    ::setenv("STRIZH_DB_LEASE", "3", 1);
    ::setenv("STRIZH_DB_TIMEOUT", "2", 1);
    Station first(lineA, dir.file("a.err"));
    std::string outA;
    int results = 0;
    bool cut = false;
    std::string outB;
    for (std::string line; first.readLine(line);) {
        outA += line + "\n";
        results += Has(line, "\"event\":\"result\",\"action\":\"chip\"") ? 1 : 0;
        // Two finished chips mean that A has records in the database before the cut, and the
        // progress line means that a third is in work.
        if (!cut && results >= 2 && Has(line, "\"event\":\"progress\",\"action\":\"write-flash\"")) {
            cut = true;
            RefuseUser(uri, user, true); // cut off mid-chip, its process still running
        }
        // outB is filled by the block itself, so a second waiting line does not start B again.
        if (cut && outB.empty() && Has(line, "\"event\":\"wait\",\"for\":\"database\"")) {
            // The lease is 3 s, so after 4 s the name can be taken over even though A's process is
            // still alive.
            std::this_thread::sleep_for(std::chrono::seconds(4)); // past its lease
            std::vector<std::string> lineB = StationLine(uri, "st-twice", 2, dir);
            lineB[9] = "100";
            lineB[19] = dir.file("b.spool");
            // B is started before the variables are unset and so runs with the same lease and
            // time-out as A. Its user is the ordinary one, which the server does not refuse.
            Station second(lineB, dir.file("b.err"));
            outB = second.rest();
            EXPECT_EQ(second.wait(), 0) << ReadText(dir.file("b.err"));
            // Lifted after B is done, so that A comes back to a name already taken; if A came back
            // sooner, it would simply go on.
            RefuseUser(uri, user, false);
        }
    }
    ::unsetenv("STRIZH_DB_LEASE");
    ::unsetenv("STRIZH_DB_TIMEOUT");
    EXPECT_EQ(first.wait(), 1) << ReadText(dir.file("a.err"));
    EXPECT_NE(ReadText(dir.file("a.err")).find("станция «st-twice» запущена заново"), std::string::npos)
        << ReadText(dir.file("a.err"));
    EXPECT_NE(outA.find("\"event\":\"database\",\"state\":\"superseded\""), std::string::npos) << outA;
    ASSERT_FALSE(outB.empty()) << outA;
    EXPECT_EQ(ChipResults(outB), std::make_pair(2, 0));

    // Counts the chips A passed while cut off as well, which the records below must include.
    const int passes = ChipResults(outA).first + ChipResults(outB).first;
    auto database = production::OpenDatabase(uri);
    EXPECT_EQ(database->query("SELECT COUNT(*) FROM chips WHERE passed = 1").at(0).integer(0), passes);
    EXPECT_EQ(database->query("SELECT COUNT(DISTINCT serial) FROM chips WHERE passed = 1").at(0).integer(0),
              passes);
    EXPECT_EQ(
        database->query("SELECT COUNT(*) FROM serial_numbers WHERE state = 'committed'").at(0).integer(0),
        passes);
    // One generation for A's start and one for B's: records A wrote late must not pass for those
    // of B.
    EXPECT_EQ(database->query("SELECT COUNT(DISTINCT generation) FROM chips").at(0).integer(0), 2)
        << "the older start's records are marked as its own";
    EXPECT_EQ(ReadText(dir.file("a.spool")), "");
}

// Sets an environment variable for the stations started meanwhile, and puts back what was there.
class Environment {
  public:
    // The name is kept as a pointer, so it must outlive the object; the tests give string
    // literals. The old value is copied before setenv, which may invalidate the pointer getenv
    // returned.
    Environment(const char* name, const std::string& value) : name_(name) {
        if (const char* was = std::getenv(name); was != nullptr) {
            was_ = was;
        }
        ::setenv(name, value.c_str(), 1);
    }
    // A variable that was set, even to an empty string, gets its value back; one that was not set
    // is removed.
    ~Environment() {
        if (was_) {
            ::setenv(name_, was_->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // A copy would restore the old value a second time, perhaps while another object's value
    // should hold.
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;

  private:
    const char* name_;
    // Empty when the variable was not set at all.
    std::optional<std::string> was_;
};

// Both stations have the same name and the same --db text, and differ in PGDATABASE alone. If the
// spool's name came from that text, the second would meet the first one's spool; it must come from
// the database's own identity.
TEST(CliStations, PgDatabaseChoosesTheDatabaseAndEachDatabaseHasItsOwnSpool) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    const std::string a = productiontest::FreshPostgresDatabase();
    const std::string b = productiontest::FreshPostgresDatabase();
    // "postgresql://strizh@/NAME?host=SOCKET&port=PORT": the same --db for both, without a database.
    auto part = [](const std::string& uri, const std::string& from, const std::string& to) {
        // Returns the text between two marks: from "@/" to "?" gives the database's name. The port
        // is last in the URI, so its caller adds a newline for the end mark to be found.
        const std::size_t begin = uri.find(from) + from.size();
        return uri.substr(begin, uri.find(to, begin) - begin);
    };
    const std::string target = "host=" + part(a, "host=", "&") + " port=" + part(a + "\n", "port=", "\n") +
                               " user=strizh";
    // Lives to the end of the test, so that both stations put their default spools under the same
    // state folder.
    const Environment state("XDG_STATE_HOME", dir.file("state"));
    auto line = [&](int count) {
        std::vector<std::string> arguments = StationLine(target, "st-1", count, dir);
        const auto spool = std::find(arguments.begin(), arguments.end(), "--spool");
        // Removes the switch together with its value.
        arguments.erase(spool, spool + 2); // the default spool
        return arguments;
    };

    std::unique_ptr<Station> first;
    {
        // Set for the length of this block, long enough for the spawn; the station keeps its copy
        // while the next block sets another name.
        const Environment database("PGDATABASE", part(a, "@/", "?"));
        // A thousand chips keep it at work on database a until it is killed, so the second station
        // really starts beside it.
        first = std::make_unique<Station>(line(1000), dir.file("a.err"));
    }
    for (std::string out; first->readLine(out);) {
        if (Has(out, "\"event\":\"result\",\"action\":\"chip\"")) {
            break; // at work on database a
        }
    }
    {
        const Environment database("PGDATABASE", part(b, "@/", "?"));
        Station second(line(2), dir.file("b.err"), dir.file("b.out"));
        // The right code follows from the output: 0 without a failed result, 1 with one.
        EXPECT_EQ(second.wait(), ReadText(dir.file("b.out")).find("\"ok\":false") == std::string::npos ? 0 : 1)
            << ReadText(dir.file("b.err"));
        EXPECT_EQ(ReadText(dir.file("b.err")).find("уже работает"), std::string::npos)
            << "another database, another spool: " << ReadText(dir.file("b.err"));
    }
    // The first station has served its purpose and is stopped before the records and spools are
    // looked at.
    first->kill();
    first->wait();

    std::vector<std::string> spools;
    for (const std::string& uri : {a, b}) {
        auto database = production::OpenDatabase(uri);
        spools.push_back("st-1." + database->query("SELECT database_id FROM strizh_schema").at(0).text(0) + ".spool");
        EXPECT_GE(database->query("SELECT COUNT(*) FROM chips").at(0).integer(0), 1) << uri;
    }
    // Exactly the second station's two chips: none of the first one's went to this database.
    EXPECT_EQ(production::OpenDatabase(b)->query("SELECT COUNT(*) FROM chips").at(0).integer(0), 2);
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("state/strizh"))) {
        found.push_back(entry.path().filename().string());
    }
    // A directory is listed in no particular order and the identities are in none either, so both
    // lists are sorted before they are compared.
    std::sort(found.begin(), found.end());
    std::sort(spools.begin(), spools.end());
    EXPECT_EQ(found, spools) << "one spool per database, named by the identity it keeps";
}

// Everything the program prints is gathered in printed and everything it keeps in stored, and both
// are searched for the password at the end. The runs cover work with and without --json, three
// forms of the report, and a server that cannot be reached.
TEST(CliStations, APasswordInTheUriIsInNothingStoredOrPrinted) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    const std::string password = "Pw-7f3c9a-secret";
    std::string uri = productiontest::FreshPostgresDatabase();
    // The password is put in two places, after the user's name and as a parameter of the query,
    // since hiding one would not hide the other.
    uri.replace(uri.find("strizh@"), 7, "strizh:" + password + "@");
    uri += "&password=" + password;
    ASSERT_NE(uri.find(":" + password + "@"), std::string::npos) << uri;

    std::vector<std::string> line = StationLine(uri, "st-secret", 3, dir);
    line.insert(line.end(), {"--journal", dir.file("line.csv")});
    std::string printed;
    {
        Station station(line, dir.file("run.err"));
        printed += station.rest();
        EXPECT_NE(station.wait(), 2) << ReadText(dir.file("run.err"));
    }
    // Again without --json: the notices on standard error.
    line.erase(std::find(line.begin(), line.end(), "--json"));
    {
        Station station(line, dir.file("run2.err"), dir.file("run2.out"));
        EXPECT_NE(station.wait(), 2) << ReadText(dir.file("run2.err"));
    }
    for (const std::vector<std::string>& report :
         {std::vector<std::string>{"--report", "--db", uri},
          std::vector<std::string>{"--report", "--json", "--db", uri}}) {
        Station station(report, dir.file("report.err"));
        // Seeing the station's name proves that the report has real content, so that a missing
        // password means something.
        const std::string out = station.rest();
        EXPECT_EQ(station.wait(), 0) << ReadText(dir.file("report.err"));
        EXPECT_NE(out.find("st-secret"), std::string::npos) << out;
        // Added inside the loop, because the next report truncates report.err.
        printed += out + ReadText(dir.file("report.err"));
    }
    {
        Station station({"--report", "--html", dir.file("shift.html"), "--db", uri}, dir.file("report.err"));
        EXPECT_EQ(station.wait(), 0) << ReadText(dir.file("report.err"));
        EXPECT_NE(ReadText(dir.file("shift.html")).find("st-secret"), std::string::npos);
        printed += ReadText(dir.file("shift.html"));
    }
    // A server that cannot be reached: the error names the target, without the password.
    std::string away = uri;
    // Replaces everything from the host's value up to "&password", the port included. For
    // "host=/s&port=1&password" that is 14 - 0 - 5 = 9 characters, "/s&port=1". The password stays
    // in the URI, so the error has something to hide.
    away.replace(away.find("host=") + 5, away.find("&password") - away.find("host=") - 5,
                 dir.file("no-server"));
    {
        Station station(StationLine(away, "st-secret", 1, dir), dir.file("away.err"));
        printed += station.rest();
        EXPECT_EQ(station.wait(), 2);
        EXPECT_NE(ReadText(dir.file("away.err")).find("недоступна"), std::string::npos)
            << ReadText(dir.file("away.err"));
    }
    printed += ReadText(dir.file("run.err")) + ReadText(dir.file("run2.err")) +
               ReadText(dir.file("run2.out")) + ReadText(dir.file("away.err")) +
               ReadText(dir.file("line.csv"));

    std::string stored;
    auto database = production::OpenDatabase(uri);
    for (const std::string table :
         {"strizh_schema", "stations", "runs", "run_files", "chips", "serial_pools", "serial_numbers"}) {
        // Table names come from the list above; nothing here is a value.
        for (const production::Row& row : database->query("SELECT * FROM " + table)) {
            // A null cell becomes an empty line; the newline keeps neighbouring cells from running
            // together into a false match.
            for (const auto& cell : row.cells) {
                stored += cell.value_or("") + "\n";
            }
        }
    }
    // The spools lie next to the firmware file in the test's folder, so its parent path is where
    // to look.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::filesystem::path(dir.file("fw.hex")).parent_path())) {
        if (entry.path().extension() == ".spool") {
            stored += ReadText(entry.path().string());
        }
    }
    // The command line must be there with the user and without the password. This also shows that
    // the loop above did read the column where a password would most likely be kept.
    EXPECT_NE(stored.find("--db postgresql://strizh@/"), std::string::npos)
        << "the runs keep the command line";
    EXPECT_NE(printed.find("postgresql://strizh@/"), std::string::npos) << printed;
    EXPECT_EQ(stored.find(password), std::string::npos) << stored;
    EXPECT_EQ(printed.find(password), std::string::npos) << printed;
    // The beginning alone is searched for too, which catches a password that was cut short rather
    // than removed.
    EXPECT_EQ(stored.find("Pw-7f3c9a"), std::string::npos);
}

} // namespace
} // namespace strizh::clitest
