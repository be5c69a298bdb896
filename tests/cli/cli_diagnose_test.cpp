// strizh-cli --diagnose: a ranked report per adapter, stable codes in --json, exit 0 only for a
// fine chip, and nothing written.
#include "CliHarness.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace strizh::clitest {
namespace {

using Lines = std::vector<std::string>;

// Parses each line of standard output as JSON and keeps the events of one kind, in the order they
// were printed. A line that isn't JSON makes parse() throw and fails the test, so call this only
// after a run with --json.
std::vector<nlohmann::json> Events(const CliHarness& cli, std::string_view kind) {
    std::vector<nlohmann::json> events;
    for (const std::string& line : cli.outLines()) {
        nlohmann::json event = nlohmann::json::parse(line);
        // On a non-const object, operator[] adds a missing key as null. A line without "event"
        // therefore compares unequal and is skipped instead of throwing.
        if (event["event"] == kind) {
            events.push_back(std::move(event));
        }
    }
    return events;
}

// Keeps the order of the findings, so comparing the result with a list checks the ranking as well
// as which codes appear.
std::vector<std::string> Codes(const CliHarness& cli) {
    std::vector<std::string> codes;
    for (const nlohmann::json& finding : Events(cli, "finding")) {
        codes.push_back(finding["code"]);
    }
    return codes;
}

// Only programming enable, leave, reads and the clock and core-mode commands.
bool OnlyReads(const std::vector<link::CommandPacket>& writes) {
    // A list of permitted commands: an opcode not named here counts as a write, so a new read
    // command has to be added before a diagnosis may send it. An empty list passes.
    for (const link::CommandPacket& packet : writes) {
        // 0xAC also begins the erase and the fuse and lock writes of AVR serial programming, so
        // that opcode is accepted only with 0x53 as its second byte. 0xAA likewise needs its
        // second byte to match.
        const bool read = packet[0] == 0x30 || packet[0] == 0x50 || packet[0] == 0x58 || packet[0] == 0x20 ||
                          packet[0] == 0x28 || (packet[0] == 0xAC && packet[1] == 0x53) ||
                          (packet[0] == 0xAA && packet[1] == 0xAA) || packet[0] == 0xBB || packet[0] == 0xEE;
        if (!read) {
            return false;
        }
    }
    return true;
}

// One diagnosis: setUp prepares the adapter before the run, options go after the common arguments,
// and codes lists every expected finding in ranked order.
struct SocketCase {
    const char* name;
    std::function<void(sim::SimAdapter&)> setUp;
    std::vector<std::string> options;
    int exitCode;
    std::vector<std::string> codes;
};

TEST(CliDiagnose, EachFindingWithItsCodeAndExitCode) {
    // A fine chip still yields one finding, chip-fine, so no row has an empty code list. The "too
    // fast" row uses the same chip as "fine" and differs only in --isp 1M, which ties
    // slow-isp-only to the requested speed.
    const std::vector<SocketCase> cases = {
        {"fine",
         [](sim::SimAdapter& a) { a.insertChip(1).setRcDeviation(0); },
         {},
         cli::kExitOk,
         {"chip-fine"}},
        {"empty socket",
         [](sim::SimAdapter&) {},
         {},
         cli::kExitFailed,
         {"no-chip", "no-power", "no-clock", "wiring", "dead-chip"}},
        {"8051 chip", [](sim::SimAdapter& a) { a.insertChip(5); }, {}, cli::kExitFailed, {"other-family"}},
        {"too fast",
         [](sim::SimAdapter& a) { a.insertChip(1).setRcDeviation(0); },
         {"--isp", "1M"},
         cli::kExitFailed,
         {"slow-isp-only"}},
        {"external clock at CLK 32 kHz",
         [](sim::SimAdapter& a) { a.insertChip(1).setConfigByte(sim::ConfigByte::Low, 0xE0); },
         {"--clk", "32k"},
         cli::kExitFailed,
         {"clock-from-xtal1"}},
        {"ATmega8535's signature",
         [](sim::SimAdapter& a) {
             a.insertChip(1).setSignature({0x1E, 0x93, 0x08});
         },
         {},
         cli::kExitFailed,
         {"signature-other-chip"}},
        {"no signature",
         [](sim::SimAdapter& a) {
             a.insertChip(1).setSignature({0xFF, 0xFF, 0xFF});
         },
         {},
         cli::kExitFailed,
         {"signature-ones"}},
        {"read locked",
         [](sim::SimAdapter& a) { a.insertChip(1).setLockByte(0xFC); },
         {},
         cli::kExitFailed,
         {"read-locked"}},
    };
    for (const SocketCase& c : cases) {
        // A fresh harness for each row keeps the chip, the output and the recorded writes of one
        // case out of the next.
        CliHarness cli;
        c.setUp(*cli.adapter);
        std::vector<std::string> arguments = {"--diagnose", "-c", "atmega16", "--json"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(cli.run(arguments), c.exitCode) << c.name << cli.err.str();
        EXPECT_EQ(Codes(cli), c.codes) << c.name;
        const std::vector<nlohmann::json> summary = Events(cli, "diagnosis");
        // ASSERT, because the next check indexes summary[0]. A failure here leaves the whole test,
        // so the remaining rows don't run.
        ASSERT_EQ(summary.size(), 1U) << c.name;
        // The verdict in the JSON and the exit code must agree: fine is true exactly in the rows
        // that expect kExitOk.
        EXPECT_EQ(summary[0]["fine"], c.exitCode == cli::kExitOk) << c.name;
        EXPECT_TRUE(OnlyReads(cli.bus.writes())) << c.name;
    }
}

TEST(CliDiagnose, TheTextReportNamesWhatToDo) {
    CliHarness cli;
    cli.adapter->insertChip(1).setSignature({0x1E, 0x93, 0x08});
    EXPECT_EQ(cli.run({"--diagnose", "-c", "atmega16"}), cli::kExitFailed);
    // Compares the entire output, so one extra line or a second finding fails the test. The
    // signature 1E 93 08 fits two chips, and the report has to name both.
    EXPECT_EQ(cli.outLines(),
              (Lines{"Диагностика: Atmega16, адаптер 001:001",
                     "1. Сигнатура 1E 93 08 — это ЛМ101 (новая ревизия) или Atmega8535, а не Atmega16",
                     "   Что сделать: выберите --chip ЛМ101 или вставьте Atmega16"}));
}

TEST(CliDiagnose, TheClockSettingAndTheCkkItNeeds) {
    CliHarness cli;
    cli.adapter->insertChip(1).setConfigByte(sim::ConfigByte::Low, 0xE0);
    EXPECT_EQ(cli.run({"--diagnose", "-c", "atmega16", "--json", "--clk", "32кГц"}), cli::kExitFailed);
    const std::vector<nlohmann::json> findings = Events(cli, "finding");
    ASSERT_EQ(findings.size(), 1U);
    // The proposed pair keeps ISP at one eighth of CLK: 4 MHz / 8 = 500 kHz. The advice checked
    // below repeats both values, so these expectations change together.
    EXPECT_EQ(findings[0]["neededClk"], "4МГц");
    EXPECT_EQ(findings[0]["isp"], "500кГц");
    EXPECT_EQ(findings[0]["clockSource"], "xtal1-clk");
    // Only this phrase of the text is fixed; the wording around it may change without failing the
    // test.
    EXPECT_NE(findings[0]["text"].get<std::string>().find("«Внешний тактовый сигнал»"), std::string::npos);
    EXPECT_EQ(findings[0]["advice"],
              "задайте --clk 4МГц --isp 500кГц: это самая быстрая надёжная частота ISP при "
              "этом CLK");
}

// The 8051 chips run on their family's fixed clocks: no advice names an --isp the program refuses.
TEST(CliDiagnose, NoIspAdviceForThe8051Chips) {
    // The empty optional leaves the chip off a board and expects chip-fine; 100'000 puts it on one
    // and expects slow-isp-only, the finding most likely to bring up an ISP speed.
    for (const std::optional<std::uint32_t> board :
         {std::optional<std::uint32_t>(), std::optional<std::uint32_t>(100'000)}) {
        CliHarness cli;
        cli.adapter->insertChip(5);
        if (board) {
            cli.adapter->putOnBoard(*board);
        }
        EXPECT_EQ(cli.run({"--diagnose", "-c", "ЛМ201", "--json"}), board ? cli::kExitFailed : cli::kExitOk);
        EXPECT_EQ(Codes(cli), Lines{board ? "slow-isp-only" : "chip-fine"});
        // Searches the complete output, not just the advice field, so --isp may not turn up in any
        // event.
        EXPECT_EQ(cli.out.str().find("--isp"), std::string::npos) << cli.out.str();
    }
}

TEST(CliDiagnose, NoAdapterOrOneThatWillNotOpenExitsThree) {
    {
        CliHarness cli;
        // With the adapter off the bus there is still a finding, no-adapter, so a reader of the
        // JSON gets a reason along with the exit code.
        cli.bus.detach(*cli.adapter);
        EXPECT_EQ(cli.run({"--diagnose", "-c", "atmega16", "--json"}), cli::kExitNoAdapter);
        EXPECT_EQ(Codes(cli), Lines{"no-adapter"});
    }
    {
        CliHarness cli;
        // An adapter that is present but refuses to open shares the exit code of a missing one.
        // The text has to tell them apart and give the udev rules file and the reload command.
        cli.bus.refuseOpen(sim::Persistence::Always);
        EXPECT_EQ(cli.run({"--diagnose", "-c", "atmega16"}), cli::kExitNoAdapter);
        const std::string out = cli.out.str();
        EXPECT_NE(out.find("есть на шине, но не открывается"), std::string::npos) << out;
        EXPECT_NE(out.find("60-strizh.rules"), std::string::npos) << out;
        EXPECT_NE(out.find("sudo udevadm control --reload"), std::string::npos) << out;
    }
    {
        CliHarness cli;
        // Here the claim is refused rather than the open. The code is adapter-not-opened, and the
        // cause field carries the detail "busy".
        cli.bus.refuseClaim(sim::Persistence::Always);
        EXPECT_EQ(cli.run({"--diagnose", "-c", "atmega16", "--json"}), cli::kExitNoAdapter);
        const std::vector<nlohmann::json> findings = Events(cli, "finding");
        ASSERT_EQ(findings.size(), 1U);
        EXPECT_EQ(findings[0]["code"], "adapter-not-opened");
        EXPECT_EQ(findings[0]["cause"], "busy");
    }
}

TEST(CliDiagnose, AnAdapterUnpluggedPartWayIsNoAdapter) {
    CliHarness cli;
    cli.adapter->insertChip(1);
    // The count must fall after the adapter has opened and before the diagnosis ends. If the
    // number of transfers in a diagnosis changes much, 40 may no longer land part way.
    cli.bus.unplugAfterTransfers(40);
    EXPECT_EQ(cli.run({"--diagnose", "-c", "atmega16", "--json"}), cli::kExitNoAdapter);
    EXPECT_TRUE(cli.errHas("адаптер пропал с шины во время диагностики")) << cli.err.str();
    const std::vector<nlohmann::json> summary = Events(cli, "diagnosis");
    // The closing event is still due after the adapter is lost, exactly once and with fine set to
    // false.
    ASSERT_EQ(summary.size(), 1U);
    EXPECT_EQ(summary[0]["fine"], false);
}

TEST(CliDiagnose, AReportPerAdapter) {
    CliHarness cli;
    cli.adapter->insertChip(1).setRcDeviation(0);
    cli.bus.setSerialNumber(cli.bus.attachAdapter(), "LINE-B"); // an empty socket
    // One adapter in trouble decides the exit code for the whole run, even though the other is
    // fine.
    EXPECT_EQ(cli.run({"--diagnose", "-c", "atmega16", "--json"}), cli::kExitFailed);
    std::vector<std::pair<std::string, std::string>> seen;
    for (const nlohmann::json& summary : Events(cli, "diagnosis")) {
        // Each adapter keeps its own verdict, and the comparison below also fixes the order of the
        // reports.
        seen.emplace_back(summary["adapter"], summary["fine"] ? "fine" : "trouble");
    }
    EXPECT_EQ(seen,
              (std::vector<std::pair<std::string, std::string>>{{"001:001", "fine"}, {"LINE-B", "trouble"}}));

    // Only the one named, in text with its lines untagged.
    EXPECT_EQ(cli.run({"--diagnose", "-c", "atmega16", "--adapter", "1"}), cli::kExitOk);
    EXPECT_EQ(cli.outLines().front(), "Диагностика: Atmega16, адаптер 001:001");
    // With two adapters named, the lines carry a tag. LINE-B was attached second but comes first
    // here, as in the --adapter list, and its empty socket makes the run fail.
    EXPECT_EQ(cli.run({"--diagnose", "-c", "atmega16", "--adapter", "LINE-B,1"}), cli::kExitFailed);
    EXPECT_EQ(cli.outLines().front(), "[LINE-B] Диагностика: Atmega16, адаптер LINE-B");
}

TEST(CliDiagnose, RunsAloneAndSendsNothingOtherwise) {
    // Each entry is a whole group of arguments, so an option that takes a value, or needs a
    // companion such as --db, comes with it.
    const std::vector<std::vector<std::string>> withOthers = {{"--erase"},
                                                              {"--signature"},
                                                              {"--repeat"},
                                                              {"--list-adapters"},
                                                              {"--journal", "line.csv"},
                                                              {"--report", "--db", "line.db"},
                                                              {"--expect-signature", "1E9403"}};
    for (const std::vector<std::string>& other : withOthers) {
        CliHarness cli;
        // A chip is in place, so the empty write list checked below comes from refusing the
        // arguments and not from having nothing to talk to.
        cli.adapter->insertChip(1);
        std::vector<std::string> arguments = {"--diagnose", "-c", "atmega16"};
        arguments.insert(arguments.end(), other.begin(), other.end());
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << other.front();
        EXPECT_TRUE(cli.errHas("--diagnose")) << cli.err.str();
        EXPECT_TRUE(cli.bus.writes().empty()) << other.front();
    }
}

// The real program with the simulator's own options: a chip of another family, a clock setting
// that takes XTAL1, a board without a clock.
TEST(CliDiagnose, OnTheSimulatorOfTheProgram) {
    // options is a piece of a shell command line, split into arguments by the shell, and code is
    // raw text to look for in the output.
    struct Case {
        std::string options;
        int exitCode;
        std::string code;
    };
    // The same low=0xE0 leads to two findings: clock-from-xtal1 with --clk 32k, and no-clock when
    // the board supplies none. The last row succeeds, so it looks for the clock source instead of
    // a fault code.
    const std::vector<Case> cases = {
        {"--simulate=ЛМ201", 1, "\"code\":\"other-family\""},
        {"--simulate --simulate-config low=0xE0 --clk 32k", 1, "\"code\":\"clock-from-xtal1\""},
        {"--simulate --simulate-config low=0xE0 --simulate-board-clock none", 1, "\"code\":\"no-clock\""},
        {"--simulate --simulate-config low=0xEF --simulate-board-clock 8M", 0,
         "\"clockSource\":\"xtal1-board\""},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // Standard error goes to a file because popen reads only standard output. Each run
        // overwrites that file, so a failure message shows the errors of its own case.
        const std::string command = std::string(STRIZH_CLI_BINARY) + " --chip atmega16 --diagnose --json " +
                                    c.options + " 2>" + dir.file("err");
        FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string out;
        std::array<char, 4096> buffer{};
        // Reads until fread returns 0, so the output is drained before pclose waits for the
        // program. The buffer isn't null-terminated, hence the append by length.
        while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe)) {
            out.append(buffer.data(), n);
        }
        const int status = ::pclose(pipe);
        // pclose returns a wait status, not the exit code. A program killed by a signal gives -1,
        // which matches no expected value.
        EXPECT_EQ(WIFEXITED(status) ? WEXITSTATUS(status) : -1, c.exitCode)
            << c.options << ReadText(dir.file("err"));
        // A plain text search, so it relies on the JSON being printed without a space after the
        // colon.
        EXPECT_NE(out.find(c.code), std::string::npos) << c.options << out;
    }
}

} // namespace
} // namespace strizh::clitest
