// Gang runs: several simulated adapters on one bus, each on a thread of its own, one journal and
// one serial-number sequence for all of them.
#include "CliHarness.h"
#include "line/FileSerialSequence.h"
#include "line/Journal.h"

#include <atomic>
#include <map>
#include <mutex>
#include <set>
#include <thread>

namespace strizh::clitest {
namespace {

constexpr std::uint32_t kSerialAddress = 0x3FF0;
const std::vector<std::string> kFour = {"001:001", "001:002", "001:003", "001:004"};

std::uint32_t SerialIn(const std::vector<std::uint8_t>& flash) {
    return flash[kSerialAddress] | flash[kSerialAddress + 1] << 8 | flash[kSerialAddress + 2] << 16 |
           static_cast<std::uint32_t>(flash[kSerialAddress + 3]) << 24;
}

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

// The operator at one adapter's socket. Only the thread that drives the adapter moves it.
struct Hand {
    sim::SimAdapter* adapter = nullptr;
    int faultyFirstChips = 0; // chips whose Flash byte 0 is stuck at 0: they fail verify
    // A slow operator: the socket stays empty until this says so (or a very long wait ends).
    std::function<bool()> readyToInsert = [] { return true; };
    std::atomic<int>* removals = nullptr; // counts the chips this hand took out, when set
    bool gaveUp = false;                  // the long wait ended before readyToInsert said so
    int waited = 0;
    std::vector<std::vector<std::uint8_t>> done; // each chip's Flash as it left the socket

    void insert() {
        sim::SimChip& chip = adapter->insertChip(1);
        if (faultyFirstChips > 0) {
            --faultyFirstChips;
            chip.flash()[0] = 0x00; // NOR Flash: the bits written there cannot come back
        }
    }

    void step() {
        constexpr int kLongestWait = 20000; // polls of a millisecond each
        if (adapter->hasChip()) {
            done.push_back(Bytes(adapter->chip().flash()));
            adapter->removeChip();
            waited = 0;
            if (removals != nullptr) {
                ++*removals;
            }
        } else if (readyToInsert() || ++waited >= kLongestWait) {
            gaveUp = gaveUp || waited >= kLongestWait;
            insert();
        } else {
            // The operator's hand is elsewhere; the other adapters' threads get the processor.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
};

// strizh-cli in-process on a bus of several adapters, each with its own operator.
struct GangRig {
    explicit GangRig(int adapters) {
        for (int i = 0; i < adapters; ++i) {
            sim::SimAdapter& adapter = bus.attachAdapter();
            hands[kFour.at(static_cast<std::size_t>(i))].adapter = &adapter;
        }
        bus.setRecording(false);
    }

    int run(std::vector<std::string> arguments) {
        cli::CliEnvironment environment;
        environment.out = &out;
        environment.err = &err;
        environment.errIsTerminal = errIsTerminal;
        environment.usb = [this](const cli::CliPlan&) -> link::UsbApi& { return bus; };
        // Each adapter's thread moves its own hand; the map itself is not changed while they run.
        environment.sleep = [this](std::chrono::milliseconds, const std::string& adapter) {
            hands.at(adapter).step();
        };
        environment.stopRequested = [this] { return stop.load(); };
        environment.wallClock = [] {
            return std::chrono::system_clock::time_point(std::chrono::hours(24 * 365 * 56));
        };
        return cli::RunCli(arguments, environment);
    }

    [[nodiscard]] std::vector<std::string> errLines() const { return CliHarness::Lines(err); }

    sim::VirtualBus bus;
    std::map<std::string, Hand> hands;
    std::ostringstream out;
    std::ostringstream err;
    bool errIsTerminal = false;
    std::atomic<bool> stop{false};
};

struct JournalChip {
    bool passed = false;
    std::optional<std::uint64_t> serial;
    std::string adapter;
};

std::vector<JournalChip> ReadJournal(const std::string& path) {
    const std::vector<std::string> lines = CliHarness::Lines(std::ostringstream(ReadText(path)));
    std::vector<JournalChip> chips;
    EXPECT_FALSE(lines.empty());
    EXPECT_EQ(lines.front(), line::kJournalHeader);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const std::vector<std::string> fields = SplitCsv(lines[i]);
        EXPECT_EQ(fields.size(), 12U) << lines[i];
        if (fields.size() != 12U) {
            continue;
        }
        JournalChip chip;
        chip.passed = fields[4] == "pass";
        if (!fields[6].empty()) {
            chip.serial = std::stoull(fields[6]);
        }
        chip.adapter = fields[7];
        chips.push_back(chip);
    }
    return chips;
}

line::SerialFileState ReadState(const std::string& path) {
    std::string error;
    const line::SerialFileState state = line::ParseSerialState(ReadText(path), error);
    EXPECT_TRUE(error.empty()) << error;
    return state;
}

std::vector<std::string> GangArguments(const TempDir& dir, const std::string& count) {
    return {"-c",         "Atmega16",           "--gang",        "--repeat", "--count",
            count,        "--journal",          dir.file("line.csv"), "--serial", "0x3FF0:4:1",
            "--write-flash", dir.file("fw.hex"), "--verify-flash"};
}

TEST(CliGang, FourAdaptersOneUnpluggedOneFailingOneSlow) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    GangRig rig(4);
    rig.hands["001:002"].faultyFirstChips = 1;
    // The slow socket gets its first chip only after the first two adapters have done eight: had
    // it held them up, it would wait for ever (or rather, until its very long wait ends).
    std::atomic<int> quickRemovals{0};
    rig.hands["001:001"].removals = &quickRemovals;
    rig.hands["001:002"].removals = &quickRemovals;
    rig.hands["001:004"].readyToInsert = [&quickRemovals] { return quickRemovals.load() >= 8; };
    // And the quick ones leave it a chip of the count: after ten they wait until it has done one.
    std::atomic<int> slowRemovals{0};
    rig.hands["001:004"].removals = &slowRemovals;
    for (const std::string identity : {"001:001", "001:002"}) {
        rig.hands[identity].readyToInsert = [&] { return quickRemovals.load() < 10 || slowRemovals.load() >= 1; };
    }
    for (const std::string identity : {"001:001", "001:002", "001:003"}) {
        rig.hands[identity].insert();
    }
    // The third adapter goes away in the middle of its first chip.
    rig.bus.unplugAfterTransfers(300, rig.bus.idOf(*rig.hands["001:003"].adapter));

    EXPECT_EQ(rig.run(GangArguments(dir, "14")), cli::kExitFailed) << rig.err.str();

    const std::vector<JournalChip> chips = ReadJournal(dir.file("line.csv"));
    ASSERT_EQ(chips.size(), 14U) << "one line per chip, --count over the whole gang";
    std::map<std::string, int> perAdapter;
    std::set<std::uint64_t> used;
    for (const JournalChip& chip : chips) {
        ++perAdapter[chip.adapter];
        EXPECT_EQ(chip.passed, chip.serial.has_value()) << "a number only on a passed chip";
        if (chip.serial) {
            EXPECT_TRUE(used.insert(*chip.serial).second) << "number " << *chip.serial << " on two chips";
        }
    }
    EXPECT_EQ(perAdapter["001:003"], 1) << "the unplugged adapter did its one chip and stopped";
    const auto failedOn = [&](const std::string& adapter) {
        return std::count_if(chips.begin(), chips.end(),
                             [&](const JournalChip& chip) { return chip.adapter == adapter && !chip.passed; });
    };
    EXPECT_EQ(failedOn("001:003"), 1);
    EXPECT_EQ(failedOn("001:002"), 1);
    EXPECT_EQ(failedOn("001:001") + failedOn("001:004"), 0);
    EXPECT_FALSE(rig.hands["001:004"].gaveUp) << "the others stood still while the slow socket waited";
    EXPECT_GE(perAdapter["001:004"], 1) << "the slow socket still had its chips";

    // The failed chip's number was written into it, then went to a later chip on some adapter.
    const Hand& failing = rig.hands["001:002"];
    ASSERT_FALSE(failing.done.empty());
    const std::uint32_t returned = SerialIn(failing.done.front());
    EXPECT_EQ(failing.done.front()[0], 0x00);
    EXPECT_TRUE(used.contains(returned)) << "number " << returned << " was never reused";

    // Numbers used and numbers the state file holds free leave no gap, and none is in work.
    const line::SerialFileState state = ReadState(dir.file("line.csv.serial"));
    EXPECT_TRUE(state.inWork.empty());
    EXPECT_TRUE(state.burned.empty());
    std::set<std::uint64_t> accounted = used;
    for (const std::uint64_t number : state.free) {
        EXPECT_TRUE(accounted.insert(number).second) << number << " both used and free";
    }
    std::set<std::uint64_t> expected;
    for (std::uint64_t number = 1; number < state.next; ++number) {
        expected.insert(number);
    }
    EXPECT_EQ(accounted, expected);

    const std::string err = rig.err.str();
    EXPECT_NE(err.find("[001:003] strizh-cli: программатор не отвечает"), std::string::npos) << err;
    EXPECT_NE(err.find("Адаптер 001:003: успешно 0, с ошибками 1, выбыл: не отвечает"), std::string::npos) << err;
    for (const std::string identity : {"001:001", "001:002", "001:004"}) {
        EXPECT_NE(err.find("Адаптер " + identity + ": успешно " + std::to_string(perAdapter[identity] -
                                                                                 failedOn(identity)) +
                           ", с ошибками " + std::to_string(failedOn(identity)) + "\n"),
                  std::string::npos)
            << identity << "\n"
            << err;
    }
    EXPECT_NE(err.find("Всего: успешно 12, с ошибками 2"), std::string::npos) << err;
}

TEST(CliGang, EveryLineOfALogFileIsWholeAndTagged) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    GangRig rig(4);
    for (auto& [identity, hand] : rig.hands) {
        hand.insert();
    }
    ASSERT_EQ(rig.run({"-c", "Atmega16", "--adapter", "4,1,3", "--repeat", "--count", "6", "--write-flash",
                       dir.file("fw.hex"), "--verify-flash"}),
              cli::kExitOk)
        << rig.err.str();
    std::map<std::string, int> tagged;
    for (const std::string& line : rig.errLines()) {
        if (line.starts_with("Адаптер ") || line.starts_with("Всего: ")) {
            continue; // the run's own summary, after every thread has ended
        }
        ASSERT_TRUE(line.starts_with("[001:00")) << line;
        const std::string tag = line.substr(0, 10);
        EXPECT_EQ(line.find("[001:00", 1), std::string::npos) << "two lines in one: " << line;
        ++tagged[tag];
    }
    EXPECT_EQ(tagged.size(), 3U) << "adapters 4, 1 and 3, and not 2";
    EXPECT_FALSE(tagged.contains("[001:002] "));
    EXPECT_TRUE(rig.hands["001:002"].done.empty());
}

TEST(CliGang, ExitCodesOfTheChoice) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    struct Case {
        std::vector<std::string> choice;
        int adapters;
        int exitCode;
        std::string said;
    };
    const std::vector<Case> cases = {
        {{"--gang"}, 0, cli::kExitNoAdapter, "адаптеры 03EB:2050 не найдены"},
        {{"--adapter", "5,6"}, 2, cli::kExitNoAdapter, "адаптер «5» не найден; есть: 1 001:001, 2 001:002"},
        {{"--adapter", "1,9"}, 2, cli::kExitFailed, "адаптер «9» не найден"},
        {{"--adapter", "1,001:001"}, 2, cli::kExitUsage, "адаптер 001:001 назван в --adapter дважды"},
        {{"--adapter", "2"}, 1, cli::kExitNoAdapter, "адаптер «2» не найден"},
        {{"--gang", "--adapter", "1"}, 2, cli::kExitUsage, "либо --gang"},
        {{"--gang"}, 2, cli::kExitOk, "Всего: успешно 2, с ошибками 0"},
    };
    for (const Case& c : cases) {
        GangRig rig(c.adapters);
        for (auto& [identity, hand] : rig.hands) {
            hand.insert();
        }
        std::vector<std::string> arguments = {"-c", "Atmega16", "--write-flash", dir.file("fw.hex")};
        arguments.insert(arguments.end(), c.choice.begin(), c.choice.end());
        EXPECT_EQ(rig.run(arguments), c.exitCode) << c.choice.back() << "\n" << rig.err.str();
        EXPECT_NE(rig.err.str().find(c.said), std::string::npos) << c.choice.back() << "\n" << rig.err.str();
    }
}

TEST(CliGang, JsonEventsCarryTheAdapter) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    GangRig rig(2);
    for (auto& [identity, hand] : rig.hands) {
        hand.insert();
    }
    ASSERT_EQ(rig.run({"--json", "-c", "Atmega16", "--gang", "--write-flash", dir.file("fw.hex")}), cli::kExitOk);
    int perAdapter = 0;
    for (const std::string& line : CliHarness::Lines(rig.out)) {
        ASSERT_TRUE(line.starts_with("{") && line.ends_with("}")) << line;
        if (line.starts_with("{\"adapter\":\"001:00")) {
            ++perAdapter;
        } else {
            // The run's own events: the file read before any adapter starts, and the summaries.
            EXPECT_TRUE(line.find("\"action\":\"open\"") != std::string::npos ||
                        line.starts_with("{\"event\":\"adapter-summary\",\"adapter\":\"001:00") ||
                        line.starts_with("{\"event\":\"summary\""))
                << line;
        }
    }
    EXPECT_GT(perAdapter, 8);
    EXPECT_NE(rig.out.str().find("{\"event\":\"summary\",\"passed\":2,\"failed\":0,\"adapters\":2}"),
              std::string::npos)
        << rig.out.str();
}

} // namespace
} // namespace strizh::clitest
