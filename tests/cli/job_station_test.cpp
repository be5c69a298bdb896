// A job opened as a production station for a window: planned as strizh-cli plans it, refused
// before any chip when its files changed, and run on four simulated adapters at once with each
// adapter's events in order.
#include "CliHarness.h"
#include "images/Sha256.h"
#include "line/JobStation.h"
#include "production/DatabaseTarget.h"
#include "production/Schema.h"
#include "line/NamesAndValues.h"
#include "sim/line/SimulatedLine.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>

namespace strizh::clitest {
namespace {

// The whole Flash of the Atmega16 that the simulated line carries, so the test firmware leaves no
// cell out.
constexpr int kFlashBytes = 16 * 1024;

// What one adapter's line told, in order, as short words.
class Recorder final : public line::LineEvents {
  public:
    void waiting(line::SocketWait what) override {
        add(what == line::SocketWait::Chip ? "wait-chip" : "wait-out");
    }
    void chipStarted(int) override { add("start"); }
    void actionStarted(const std::string& action) override { add("action " + action); }
    // Progress is kept as a flag, not as a word, because the number of reports would make the list
    // unfit for an exact comparison. A report of 0 percent does not count as progress.
    void actionProgress(int percent) override {
        if (percent > 0) {
            progressTold = true;
        }
    }
    void chipFinished(const line::ChipResult& result) override {
        add(result.passed ? "pass" : "fail " + result.failedAction);
    }
    void trouble(const std::string& text) override { add("trouble " + text); }
    void droppedOut() override { add("dropped"); }
    void lineFinished(const line::LineSummary&) override { add("end"); }

    // Returns a copy made under the lock. Two calls give two different vectors, so a caller that
    // needs iterators must keep one copy and take both ends from it.
    [[nodiscard]] std::vector<std::string> said() const {
        const std::lock_guard lock(mutex_);
        return said_;
    }
    // Counts by the start of the word: "fail" finds every failed chip, "fail verify-flash" only
    // those that failed that action. The lock is left to said(), since taking this mutex twice in
    // one thread would deadlock.
    [[nodiscard]] int count(std::string_view prefix) const {
        int n = 0;
        for (const std::string& word : said()) {
            n += word.starts_with(prefix) ? 1 : 0;
        }
        return n;
    }

  private:
    void add(std::string word) {
        const std::lock_guard lock(mutex_);
        said_.push_back(std::move(word));
    }

  public:
    std::atomic<bool> progressTold{false};

  private:
    mutable std::mutex mutex_;
    std::vector<std::string> said_;
};

sim::SimulatedLineSettings FourAdapters(int faultyEvery) {
    sim::SimulatedLineSettings settings;
    settings.chipIndex = *line::FindChip("Atmega16");
    // Must agree with the size of Station::recorders, which has one recorder for each adapter.
    settings.adapters = 4;
    settings.faultyEvery = faultyEvery;
    return settings;
}

// A simulated line, a job file and one recorder for each adapter, in a temporary directory. The
// functions given to the environment hold a pointer to this object, so it has to stay in place and
// outlive the JobStation opened from it.
struct Station {
    explicit Station(int faultyEvery = 0) : line(FourAdapters(faultyEvery)) {
        std::filesystem::create_directories(dir.file("release"));
        // The firmware has to exist before saveJob runs, because the job is tied to the file's
        // content: a later change makes opening fail with a SHA-256 message.
        WriteHexFile(firmware(), Pattern(kFlashBytes));
        // No real time passes: each wait of an adapter moves the simulated operator of that
        // adapter one step on, whatever length was asked for.
        environment.sleep = [this](std::chrono::milliseconds, const std::string& adapter) {
            line.operatorStep(adapter);
        };
        environment.chipTime = [this](const std::string& adapter) { return line.adapterTime(adapter); };
        // A path in the temporary directory to a file the rig never creates.
        environment.stationConfig = dir.file("no-station.conf");
    }

    // Saves the job through the command line itself, so the station opens what strizh-cli really
    // writes. An empty count leaves --count out, as the lot test does. The assertion at the end
    // returns only from this function; the calling test still goes on.
    void saveJob(const std::string& count, const std::vector<std::string>& extra = {}) {
        CliHarness cli;
        std::vector<std::string> arguments = {"--save-job", job(), "-c", "Atmega16", "--erase", "--write-flash",
                                              firmware(), "--verify-flash", "--journal", dir.file("release/line.csv")};
        if (!count.empty()) {
            arguments.insert(arguments.end(), {"--count", count});
        }
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        ASSERT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
    }

    std::unique_ptr<line::JobStation> open(std::string& error, const line::StationChoices& choices = {}) {
        return line::JobStation::Open(job(), choices, line.usb(), environment, error);
    }

    int run(line::JobStation& station) {
        // The slot picks the recorder, so recorders[i] holds the events of the adapter in place i
        // of station.adapters().
        return station.run([this](std::size_t slot) -> line::LineEvents& { return recorders[slot]; },
                           [this](const std::string& text) { troubles.push_back(text); });
    }

    [[nodiscard]] std::string firmware() const { return dir.file("release/fw.hex"); }
    [[nodiscard]] std::string job() const { return dir.file("release/board.json"); }

    TempDir dir;
    sim::SimulatedLine line;
    line::LineEnvironment environment;
    std::array<Recorder, 4> recorders;
    std::vector<std::string> troubles;
};

TEST(JobStation, FourAdaptersRunTheJobAndTellEachChip) {
    Station rig(/*faultyEvery=*/5);
    rig.saveJob("12");
    // The third adapter leaves the bus part-way through its first chip: it drops out then, even when
    // the others have started the rest of the count meanwhile.
    rig.line.bus().unplugAfterTransfers(400, rig.line.bus().idOf(rig.line.adapter(2)));
    std::string error;
    const std::unique_ptr<line::JobStation> station = rig.open(error);
    ASSERT_NE(station, nullptr) << error;
    EXPECT_EQ(station->jobName(), "board");
    // This order ties the recorders to the adapters: recorders[2] belongs to 001:003, the adapter
    // that is unplugged above.
    EXPECT_EQ(station->adapters(), (std::vector<std::string>{"001:001", "001:002", "001:003", "001:004"}));

    EXPECT_EQ(rig.run(*station), cli::kExitFailed) << "a chip failed and an adapter dropped out";
    int passed = 0;
    int failed = 0;
    for (const Recorder& recorder : rig.recorders) {
        passed += recorder.count("pass");
        failed += recorder.count("fail");
        // This holds for the unplugged adapter as well: the chip it had begun must be told as
        // finished, not just forgotten.
        EXPECT_EQ(recorder.count("start"), recorder.count("pass") + recorder.count("fail"))
            << "every chip that started was finished";
    }
    EXPECT_EQ(rig.recorders[2].count("dropped"), 1) << ::testing::PrintToString(rig.recorders[2].said());
    int faulty = 0;
    for (const Recorder& recorder : rig.recorders) {
        faulty += recorder.count("fail verify-flash");
    }
    // How many faulty chips each adapter meets depends on how the threads share out the count, so
    // only their presence is checked.
    EXPECT_GT(faulty, 0) << "the simulator's faulty chips fail their compare after the erase";
    EXPECT_GT(failed, 0);
    EXPECT_GT(passed, 0);
    EXPECT_LE(passed + failed, 12) << "the job's count over every adapter";
    const std::vector<std::string> first = rig.recorders[0].said();
    const auto start = std::find(first.begin(), first.end(), "start");
    ASSERT_NE(start, first.end());
    // One chip gives six words: the start, four actions and the result. The signature check comes
    // first although saveJob does not ask for it.
    const std::vector<std::string> chip(start, start + 6);
    EXPECT_EQ(chip, (std::vector<std::string>{"start", "action check-signature", "action erase",
                                              "action write-flash", "action verify-flash", "pass"}));
    EXPECT_TRUE(rig.recorders[0].progressTold);
    const std::string journal = ReadText(rig.dir.file("release/line.csv"));
    // The journal has one line for each finished chip and one line besides: 12 finished chips
    // would give 13 line ends.
    EXPECT_EQ(std::count(journal.begin(), journal.end(), '\n'), 1 + passed + failed) << journal;
}

TEST(JobStation, AStopFinishesTheChipsInHand) {
    Station rig;
    rig.saveJob("1000");
    std::string error;
    const std::unique_ptr<line::JobStation> station = rig.open(error);
    ASSERT_NE(station, nullptr) << error;
    // run() blocks this thread until the line ends, so the stop must come from another one. It
    // waits until the first adapter has passed two chips, which puts the stop in the middle of the
    // work, and the count of 1000 is far enough away not to end the run first.
    std::thread stopper([&] {
        while (rig.recorders[0].count("pass") < 2) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        station->requestStop();
    });
    // A stop that was asked for is not a failure, so the exit code is the same as for a finished
    // job.
    EXPECT_EQ(rig.run(*station), cli::kExitOk);
    stopper.join();
    for (const Recorder& recorder : rig.recorders) {
        EXPECT_EQ(recorder.count("start"), recorder.count("pass")) << "no chip was left half-done";
        EXPECT_EQ(recorder.said().back(), "end");
    }
}

// A station with a database of its own opens only a released job, without a word to any adapter
// otherwise; the window reads the job's identity and its lot from the station.
TEST(JobStation, AStationWithItsOwnDatabaseOpensOnlyAReleasedJobAndRunsItsLotToTheEnd) {
    Station rig;
    rig.saveJob("", {"--lot", "5"});
    const std::string database = rig.dir.file("line.db");
    {
        // The inner block closes this connection before the station or the command line opens the
        // same file.
        auto created = production::OpenDatabase(database);
        production::PrepareSchema(*created);
    }
    // The identity is the SHA-256 of the job file's text, so any change to that text makes it
    // another job, which a release of the old one does not cover.
    const std::string identity = images::Sha256Hex(ReadText(rig.job()));
    line::StationChoices own;
    own.database = database;
    std::string error;
    EXPECT_EQ(rig.open(error, own), nullptr);
    EXPECT_NE(error.find("не выпущено"), std::string::npos) << error;
    EXPECT_NE(error.find(identity), std::string::npos) << error;
    EXPECT_TRUE(rig.line.bus().writes().empty()) << "no USB transfer before the refusal";

    CliHarness engineer;
    // The release goes through the command line into the same database, and the same open() that
    // was refused above now succeeds.
    ASSERT_EQ(engineer.run({"--release-job", rig.job(), "--db", database}), cli::kExitOk) << engineer.err.str();
    std::unique_ptr<line::JobStation> station = rig.open(error, own);
    ASSERT_NE(station, nullptr) << error;
    EXPECT_EQ(station->identity(), identity);
    EXPECT_EQ(station->shortIdentity(), identity.substr(0, 8));
    EXPECT_TRUE(station->released());
    ASSERT_TRUE(station->lot());
    EXPECT_EQ(station->lot()->good, 0);
    EXPECT_EQ(station->lot()->size, 5);
    EXPECT_FALSE(station->lotComplete());
    EXPECT_EQ(rig.run(*station), cli::kExitOk) << ::testing::PrintToString(rig.troubles);
    EXPECT_TRUE(station->lotReached());
    int passed = 0;
    for (const Recorder& recorder : rig.recorders) {
        passed += recorder.count("pass");
    }
    // The adapters must share the lot between them: with one good chip missing, only one of the
    // four may still take a chip, or the total would pass 5.
    EXPECT_EQ(passed, 5) << "four adapters, and no chip beyond the lot";

    // A new station has to read the lot's progress from the database, as nothing is handed over in
    // memory. The old station is released only after the new one has been opened.
    station = rig.open(error, own);
    ASSERT_NE(station, nullptr) << error;
    EXPECT_TRUE(station->lotComplete());
    EXPECT_NE(station->lotNotice().find("Партия завершена: 5 из 5"), std::string::npos) << station->lotNotice();
    // Opening may already have written to the bus, so the count is taken after it, and only writes
    // made by run() would change the number.
    const std::size_t writes = rig.line.bus().writes().size();
    EXPECT_EQ(rig.run(*station), cli::kExitOk);
    EXPECT_EQ(rig.line.bus().writes().size(), writes) << "a completed lot takes no chip";

    // The same job and database with a new lot asked for: the count starts again at 0, though the
    // five good chips of the earlier lot are on record.
    own.newLot = true;
    station = rig.open(error, own);
    ASSERT_NE(station, nullptr) << error;
    EXPECT_FALSE(station->lotComplete());
    EXPECT_EQ(station->lot()->good, 0);
}

TEST(JobStation, AJobThatCannotRunIsRefusedBeforeAnyChip) {
    struct Case {
        std::string name;
        // Applied after the job has been saved, so the job was good at first and one later change
        // is the only reason for the refusal.
        std::function<void(Station&)> spoil;
        std::string reason;
    };
    // The changed firmware is still a well-formed file of the same size, so only its hash can give
    // it away. The last case leaves all files alone and takes all four adapters off the bus.
    const std::vector<Case> cases = {
        {"a changed file", [](Station& s) { WriteHexFile(s.firmware(), Pattern(kFlashBytes, 9)); },
         "SHA-256"},
        {"no job file", [](Station& s) { std::filesystem::remove(s.job()); },
         "не удаётся открыть файл задания"},
        {"not a job", [](Station& s) { WriteText(s.job(), "{}"); }, "это не файл задания"},
        {"no adapter",
         [](Station& s) {
             for (std::size_t i = 0; i < 4; ++i) {
                 s.line.bus().detach(s.line.adapter(i));
             }
         },
         "адаптеры 03EB:2050 не найдены"},
    };
    for (const Case& one : cases) {
        // A new rig for each case, because the changes delete files and detach adapters and would
        // spoil the cases after them.
        Station rig;
        rig.saveJob("3");
        one.spoil(rig);
        std::string error;
        EXPECT_EQ(rig.open(error), nullptr) << one.name;
        EXPECT_NE(error.find(one.reason), std::string::npos) << one.name << ": " << error;
        EXPECT_EQ(rig.line.adapter(0).chip().flash()[0], 0xFF) << one.name << ": nothing is programmed";
    }
}

} // namespace
} // namespace strizh::clitest
