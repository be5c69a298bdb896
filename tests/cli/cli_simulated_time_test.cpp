// The simulator's time and clocks on the command line: "chipMs" and the summary, and the
// options that say how the simulated chips come.
#include "CliHarness.h"
#include "ProgramRun.h"
#include "sim/line/SimulatedLine.h"
#include "sim/SimChip.h"

#include <array>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <sys/wait.h>

namespace strizh::clitest {
namespace {

using nlohmann::json;

std::vector<json> Events(const std::string& out) {
    std::vector<json> events;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        events.push_back(json::parse(line));
    }
    return events;
}

json ResultOf(const std::vector<json>& events, std::string_view action) {
    for (const json& e : events) {
        if (e["event"] == "result" && e.value("action", "") == action) {
            return e;
        }
    }
    return {};
}

// A whole ATmega128 read at 125 kHz, by the simulator's timing table: the enable, 2048 block
// reads of 256 ISP bytes at 64 µs each, the leave, and 2 ms of USB for each of them.
constexpr std::int64_t kAtmega128ReadMs = (2000 + 4 * 64 + 2048 * (2000 + 256 * 64) + 2000 + 500) / 1000;

TEST(CliSimulatedTime, EachResultAndTheClosingSummaryTellTheTimeOnSilicon) {
    TempDir dir;
    CliHarness cli;
    cli.chipTimes = true;
    cli.adapter->insertChip(3);
    ASSERT_EQ(cli.run({"--json", "-c", "Atmega128", "--read-flash", dir.file("flash.hex")}), cli::kExitOk)
        << cli.err.str();
    const std::vector<json> events = Events(cli.out.str());
    const json read = ResultOf(events, "read-flash");
    ASSERT_TRUE(read.contains("chipMs")) << read;
    EXPECT_EQ(read["chipMs"], kAtmega128ReadMs);
    EXPECT_TRUE(read.contains("elapsedMs"));
    ASSERT_FALSE(events.empty());
    const json& last = events.back();
    EXPECT_EQ(last["event"], "summary");
    EXPECT_EQ(last["ok"], true);
    // Connection, chip selection and the read.
    EXPECT_GT(last["chipMs"].get<std::int64_t>(), kAtmega128ReadMs);
    EXPECT_LT(last["chipMs"].get<std::int64_t>(), kAtmega128ReadMs + 50);

    // On a terminal: one line with the seconds.
    ASSERT_EQ(cli.run({"-c", "Atmega128", "--read-flash", dir.file("flash.hex")}), cli::kExitOk);
    EXPECT_TRUE(cli.errHas("На настоящем адаптере это заняло бы 37.7 с (модель имитатора)")) << cli.err.str();
}

TEST(CliSimulatedTime, RealHardwareHasNoChipTimeButStillASummary) {
    CliHarness cli;
    cli.adapter->insertChip(1);
    ASSERT_EQ(cli.run({"--json", "-c", "Atmega16", "--signature"}), cli::kExitOk) << cli.err.str();
    const std::vector<json> events = Events(cli.out.str());
    EXPECT_FALSE(ResultOf(events, "signature").contains("chipMs"));
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back(), json::parse(R"({"event":"summary","ok":true})"));
    EXPECT_FALSE(cli.errHas("На настоящем адаптере"));
}

TEST(CliSimulatedTime, SimulatorOptionsRefuseWhatTheyCannotUse) {
    const std::vector<std::vector<std::string>> wrong = {
        {"-c", "Atmega16", "--simulate-config", "low=0xE0"},                  // no --simulate
        {"-c", "Atmega16", "--simulate-real-time"},                           // no --simulate
        {"-c", "Atmega16", "--simulate", "--simulate-config", "low=0xZZ"},    // no byte
        {"-c", "Atmega16", "--simulate", "--simulate-config", "low=1,low=2"}, // twice
        {"-c", "Atmega16", "--simulate", "--simulate-config", "0x1E"},        // an 8051 byte for an AVR
        {"-c", "ЛМ201", "--simulate", "--simulate-config", "high=0x1E"},      // 8051 chips have one byte
        {"-c", "Atmega16", "--simulate", "--simulate-board-clock", "fast"},   // no frequency
        {"-c", "Atmega16", "--simulate", "--simulate-board-clock", "64M"},    // more than 32 MHz
        {"-c", "Atmega16", "--simulate", "--simulate-real-time=yes"},         // takes no value
        {"-c", "Atmega16", "--simulate", "--simulate-seed", "-1"},            // no number
        {"-c", "Atmega16", "--simulate-seed", "7", "--signature"},            // without --simulate
    };
    for (const auto& arguments : wrong) {
        CliHarness cli;
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << arguments.back();
        EXPECT_TRUE(cli.errHas("strizh-cli: ")) << cli.err.str();
    }
}

// Every chip the simulated operator brings, on every adapter, comes with the configuration bytes
// and sits on the board as told.
TEST(CliSimulatedTime, SimulatedChipsComeAsConfiguredOnEveryAdapter) {
    const auto parsed = cli::ParseCommandLine({"-c", "Atmega128", "--simulate", "--simulate-adapters", "2",
                                               "--simulate-config", "low=0xE4,ext=0xFF",
                                               "--simulate-board-clock", "3,6864M", "--signature"});
    ASSERT_EQ(parsed.error, "");
    const cli::PlanResult planned = cli::BuildPlan(parsed.options);
    ASSERT_EQ(planned.error, "");
    sim::SimulatedLine line(cli::SimulatedLineSettingsOf(planned.plan));
    for (std::size_t i = 0; i < 2; ++i) {
        sim::SimAdapter& adapter = line.adapter(i);
        EXPECT_EQ(adapter.boardClockHz(), 3'686'400U);
        EXPECT_EQ(adapter.chip().configByte(sim::ConfigByte::Low), 0xE4);
        EXPECT_EQ(adapter.chip().configByte(sim::ConfigByte::High), 0x99) << "the factory's";
        EXPECT_EQ(adapter.chip().configByte(sim::ConfigByte::Extended), 0xFF);
    }
    line.operatorStep("001:002");
    line.operatorStep("001:002");
    EXPECT_EQ(line.adapter(1).chip().configByte(sim::ConfigByte::Low), 0xE4) << "a chip brought later";
}

// The RC deviation of every chip each adapter brings, in order.
std::vector<std::vector<double>> Population(const std::vector<std::string>& arguments) {
    const auto parsed = cli::ParseCommandLine(arguments);
    EXPECT_EQ(parsed.error, "");
    const cli::PlanResult planned = cli::BuildPlan(parsed.options);
    EXPECT_EQ(planned.error, "");
    sim::SimulatedLine line(cli::SimulatedLineSettingsOf(planned.plan));
    std::vector<std::vector<double>> deviations(2);
    for (int chip = 0; chip < 4; ++chip) {
        for (std::size_t a = 0; a < 2; ++a) {
            deviations[a].push_back(line.adapter(a).chip().rcDeviation());
            const std::string identity = a == 0 ? "001:001" : "001:002";
            line.operatorStep(identity); // out
            line.operatorStep(identity); // the next one in
        }
    }
    return deviations;
}

// --simulate-seed draws the simulated chips again as they came: the same seed, the same chips on
// every adapter; another seed, others; none, the simulator's own draws, adapter k (from 0) from
// 1 + k as its place on the bus gives it, which is what --simulate-seed 1 draws.
TEST(CliSimulatedTime, ASeedBringsTheSamePopulationAgain) {
    const std::vector<std::string> common = {"-c", "Atmega16", "--simulate", "--simulate-adapters", "2",
                                             "--signature"};
    auto with = [&](std::vector<std::string> extra) {
        extra.insert(extra.begin(), common.begin(), common.end());
        return Population(extra);
    };
    const auto seeded = with({"--simulate-seed", "42"});
    EXPECT_EQ(with({"--simulate-seed", "42"}), seeded);
    EXPECT_NE(with({"--simulate-seed", "43"}), seeded);
    EXPECT_NE(seeded[0], seeded[1]) << "each adapter draws its own chips";

    const auto unseeded = with({});
    EXPECT_EQ(unseeded, with({"--simulate-seed", "1"}));
    sim::SimAdapter fresh(2);
    EXPECT_EQ(unseeded[1].front(), fresh.insertChip(1).rcDeviation());
}

// The whole program: a line at 250 kHz, the edge of a factory chip's 1 MHz RC oscillator, where a
// chip whose oscillator runs slow gets bytes wrong and one that runs fast does not. The same seed
// gives the same chips and so the same results, chip for chip.
TEST(CliSimulatedTime, TheSameSeedReplaysTheSameLine) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(2048));
    auto results = [&](const std::string& seed) {
        const ProgramRun run = RunProgram("-c Atmega16 --simulate --simulate-seed " + seed +
                                              " --isp 250k --repeat --count 8 --json --keep-going --write-flash " +
                                              dir.file("fw.hex") + " --verify-flash",
                                          dir.file("err"));
        std::vector<std::string> chips;
        for (const json& e : Events(run.out)) {
            if (e["event"] == "result" && e.value("action", "") == "chip") {
                chips.push_back(e.dump());
            }
        }
        EXPECT_EQ(chips.size(), 8U) << ReadText(dir.file("err"));
        return chips;
    };
    const std::vector<std::string> first = results("5");
    EXPECT_EQ(results("5"), first);
    EXPECT_NE(results("6"), first);
    bool passed = false;
    bool failed = false;
    for (const std::string& chip : first) {
        passed = passed || chip.find("\"ok\":true") != std::string::npos;
        failed = failed || chip.find("\"ok\":false") != std::string::npos;
    }
    EXPECT_TRUE(passed && failed) << "a population with both kinds of chip";
}

// The program's own simulated line: the chip's clock decides whether it answers at the ISP clock.
TEST(CliSimulatedTime, TheProgramsSimulatedChipsFollowTheIspRule) {
    struct Case {
        const char* options;
        int exitCode;
    };
    const Case cases[] = {
        {"--isp 125k", 0},                                    // factory RC 1 MHz
        {"--isp 2M", 1},                                      // far too fast for it
        {"--isp 1M --simulate-config low=0xE4,high=0x99", 0}, // RC 8 MHz
        {"--isp 2M --simulate-config low=0xFF,high=0x99 --simulate-board-clock 16M", 0}, // a 16 MHz crystal
        {"--simulate-config low=0xE0,high=0x99 --simulate-board-clock none", 1},         // no clock at all
        {"--clk 32k --simulate-config low=0xE9,high=0x99 --isp 5k", 0}, // a watch crystal from CLK
    };
    TempDir dir;
    for (const Case& c : cases) {
        const ProgramRun run =
            RunProgram(std::string("--chip Atmega16 --simulate --signature ") + c.options, dir.file("err"));
        EXPECT_EQ(run.exitCode, c.exitCode) << c.options << "\n" << ReadText(dir.file("err"));
    }
}

TEST(CliSimulatedTime, RealTimeWaitsTheChipsTimeOut) {
    TempDir dir;
    const ProgramRun run = RunProgram(
        "--chip Atmega16 --simulate --simulate-real-time --json --read-eeprom " + dir.file("eeprom.hex"),
        dir.file("err"));
    ASSERT_EQ(run.exitCode, 0) << ReadText(dir.file("err"));
    const json read = ResultOf(Events(run.out), "read-eeprom");
    ASSERT_TRUE(read.contains("chipMs")) << read;
    EXPECT_GT(read["chipMs"].get<std::int64_t>(), 100); // 8 blocks of 256 ISP bytes at 125 kHz
    EXPECT_GE(read["elapsedMs"].get<std::int64_t>(), read["chipMs"].get<std::int64_t>() - 1);
}

} // namespace
} // namespace strizh::clitest
