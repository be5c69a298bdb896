// --isp auto and --clk auto: the clocks found by reading the chip, how they are told, and a line
// of chips that searches its first chip and checks the later ones.
#include "CliHarness.h"
#include "sim/SimChip.h"

#include <deque>
#include <map>
#include <nlohmann/json.hpp>

namespace strizh::clitest {
namespace {

using nlohmann::json;

constexpr int kAtmega16 = 1;

std::vector<json> Results(const std::string& out, std::string_view action) {
    std::vector<json> found;
    std::istringstream in(out);
    for (std::string line; std::getline(in, line);) {
        const json event = json::parse(line);
        if (event["event"] == "result" && event.value("action", "") == action) {
            found.push_back(event);
        }
    }
    return found;
}

// The actions column of each journal line after the header.
std::vector<std::string> JournalActions(const std::string& path) {
    std::vector<std::string> actions;
    std::istringstream in(ReadText(path));
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string field;
        for (int i = 0; i < 4; ++i) {
            std::getline(fields, field, ',');
        }
        actions.push_back(field);
    }
    return actions;
}

sim::SimChip& InsertAtmega16(CliHarness& cli, std::uint8_t low, double rcDeviation = 0) {
    sim::SimChip& chip = cli.adapter->insertChip(kAtmega16);
    chip.setConfigByte(sim::ConfigByte::Low, low);
    chip.setRcDeviation(rcDeviation);
    return chip;
}

struct Told {
    std::string name;
    std::uint8_t low;
    std::vector<std::string> options;
    std::string isp, clk;
    bool clkAuto;
    std::string line; // on standard error
};

class CliIspAutoTold : public ::testing::TestWithParam<Told> {};

TEST_P(CliIspAutoTold, InOneLineInJsonAndInTheJournal) {
    const Told& t = GetParam();
    TempDir dir;
    CliHarness cli;
    InsertAtmega16(cli, t.low, -0.03);
    std::vector<std::string> arguments = {"-c", "Atmega16", "--signature", "--journal", dir.file("j.csv")};
    arguments.insert(arguments.end(), t.options.begin(), t.options.end());
    ASSERT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
    EXPECT_TRUE(cli.errHas(t.line)) << cli.err.str();
    const std::string record = "isp=" + t.isp + "(auto)" + (t.clkAuto ? ";clk=" + t.clk + "(auto)" : "");
    EXPECT_EQ(JournalActions(dir.file("j.csv")), std::vector<std::string>{record + ";signature=ok"});

    arguments.emplace_back("--json");
    ASSERT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
    const std::vector<json> results = Results(cli.out.str(), "isp-auto");
    ASSERT_EQ(results.size(), 1U) << cli.out.str();
    EXPECT_EQ(results[0]["ok"], true);
    EXPECT_EQ(results[0]["isp"], t.isp);
    EXPECT_EQ(results[0]["ispAuto"], true);
    EXPECT_EQ(results[0]["clk"], t.clk);
    EXPECT_EQ(results[0]["clkAuto"], t.clkAuto);
}

INSTANTIATE_TEST_SUITE_P(
    Settings, CliIspAutoTold,
    ::testing::Values(
        Told{"Rc8MHz",
             0xE4,
             {"--isp", "auto"},
             "1M",
             "1M",
             false,
             "Частота ISP: 1МГц (проверено чтением; 2МГц — выше допустимой для «Калиброванный "
             "внутренний RC-генератор: 8 МГц»)"},
        // "Внешний тактовый сигнал" in the socket: CLK 4 МГц, then 1 МГц is the edge of a quarter.
        Told{"ExternalClock",
             0xE0,
             {"--clk", "AUTO"},
             "500k",
             "4M",
             true,
             "Частота CLK: 4МГц (микросхема тактируется от XTAL1: «Внешний тактовый сигнал»)\n"
             "Частота ISP: 500кГц (проверено чтением; 1МГц — ошибки)"},
        Told{"ExternalClockFixedClk",
             0xE0,
             {"--isp", "auto", "--clk", "2M"},
             "250k",
             "2M",
             false,
             "Частота ISP: 250кГц (проверено чтением; 500кГц — ошибки)"}),
    [](const auto& info) { return info.param.name; });

TEST(CliIspAuto, WritingAnotherClockSettingSearchesAgainAfterTheWrite) {
    TempDir dir;
    CliHarness cli;
    InsertAtmega16(cli, 0xE1); // the factory's 1 MHz
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    ASSERT_EQ(cli.run({"-c", "Atmega16", "--isp", "auto", "--write-config", "low=0xE4,high=0x99", "--erase",
                       "--write-flash", dir.file("fw.hex"), "--verify-flash", dir.file("fw.hex"), "--journal",
                       dir.file("j.csv")}),
              cli::kExitOk)
        << cli.err.str();
    EXPECT_EQ(JournalActions(dir.file("j.csv")),
              std::vector<std::string>{"isp=125k(auto);check-signature=ok;check-clock=ok;write-config=ok;isp=1M(auto);erase="
                                       "ok;write-flash=ok;verify-flash=ok(ranges)"});
    EXPECT_EQ(cli.adapter->ispClockCode(), 0xA2);
    EXPECT_EQ(Bytes(cli.adapter->chip().flash()), Pattern(16384));
}

// The same bytes again do not change the clock: no second search.
TEST(CliIspAuto, WritingTheSameClockSettingDoesNotSearchAgain) {
    TempDir dir;
    CliHarness cli;
    InsertAtmega16(cli, 0xE4);
    ASSERT_EQ(cli.run({"-c", "Atmega16", "--isp", "auto", "--write-config", "low=0xE4,high=0x99", "--journal",
                       dir.file("j.csv")}),
              cli::kExitOk)
        << cli.err.str();
    EXPECT_EQ(JournalActions(dir.file("j.csv")),
              std::vector<std::string>{"isp=1M(auto);check-signature=ok;check-clock=ok;write-config=ok"});
}

// A line: the first chip is searched; a later chip of the same setting is only checked; one of a
// slower setting fails the check, is searched again and still seen arriving.
TEST(CliIspAuto, ALineSearchesItsFirstChipAndChecksTheOthers) {
    TempDir dir;
    CliHarness cli;
    std::deque<std::pair<std::uint8_t, double>> chips = {
        {0xE4, 0.03}, {0xE4, -0.03}, {0xE1, 0.0}, {0xE1, 0.02}};
    cli.onSleep = [&] {
        if (cli.adapter->hasChip()) {
            cli.adapter->removeChip();
        } else if (!chips.empty()) {
            InsertAtmega16(cli, chips.front().first, chips.front().second);
            chips.pop_front();
        } else {
            cli.stop = true;
        }
    };
    WriteHexFile(dir.file("fw.hex"), Pattern(2048));
    ASSERT_EQ(
        cli.run({"-c", "Atmega16", "--isp", "auto", "--repeat", "--json", "--write-flash", dir.file("fw.hex"),
                 "--verify-flash", dir.file("fw.hex"), "--journal", dir.file("j.csv")}),
        cli::kExitOk)
        << cli.err.str();
    const std::vector<json> searches = Results(cli.out.str(), "isp-auto");
    const std::vector<json> checks = Results(cli.out.str(), "isp-check");
    ASSERT_EQ(searches.size(), 2U) << cli.out.str();
    EXPECT_EQ(searches[0]["isp"], "1M");
    EXPECT_EQ(searches[1]["isp"], "125k");
    ASSERT_EQ(checks.size(), 3U);
    EXPECT_EQ(checks[0]["passed"], true);
    EXPECT_EQ(checks[1]["passed"], false);
    EXPECT_EQ(checks[2]["passed"], true);
    EXPECT_EQ(JournalActions(dir.file("j.csv")),
              (std::vector<std::string>{"isp=1M(auto);check-signature=ok;write-flash=ok;verify-flash=ok",
                                        "isp=1M(auto);check-signature=ok;write-flash=ok;verify-flash=ok",
                                        "isp=125k(auto);check-signature=ok;write-flash=ok;verify-flash=ok",
                                        "isp=125k(auto);check-signature=ok;write-flash=ok;verify-flash=ok"}));
}

// In a gang each adapter searches its own chip.
TEST(CliIspAuto, EachAdapterOfAGangSearchesItsOwnChip) {
    CliHarness cli;
    sim::SimAdapter& second = cli.bus.attachAdapter();
    InsertAtmega16(cli, 0xE4);
    second.insertChip(kAtmega16).setConfigByte(sim::ConfigByte::Low, 0xE0);
    ASSERT_EQ(cli.run({"-c", "Atmega16", "--gang", "--clk", "auto", "--signature", "--json"}), cli::kExitOk)
        << cli.err.str();
    std::map<std::string, std::pair<std::string, std::string>> chosen;
    for (const json& result : Results(cli.out.str(), "isp-auto")) {
        chosen[result["adapter"]] = {result["isp"], result["clk"]};
    }
    using Clocks = std::pair<std::string, std::string>;
    EXPECT_EQ(chosen, (std::map<std::string, Clocks>{{"001:001", {"1M", "1M"}}, {"001:002", {"500k", "4M"}}}));
    EXPECT_EQ(second.ispClockCode(), 0xA3);
    EXPECT_EQ(cli.adapter->ispClockCode(), 0xA2);
}

TEST(CliIspAuto, RefusesWhatItCannotDo) {
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
    };
    for (const Case& c : {
             Case{{"-c", "Atmega16", "--clk", "auto", "--isp", "1M", "--signature"},
                  "--clk auto подбирает и частоту ISP: укажите --isp auto или не указывайте --isp"},
             Case{{"-c", "ЛМ201", "--isp", "auto", "--signature"},
                  "у микросхем 8051 частоты ISP и CLK постоянные (62,5кГц и 4МГц)"},
         }) {
        CliHarness cli;
        EXPECT_EQ(cli.run(c.arguments), cli::kExitUsage);
        EXPECT_TRUE(cli.errHas(c.line)) << cli.err.str();
        EXPECT_TRUE(cli.bus.writes().empty());
    }
}

TEST(CliIspAuto, AChipThatAnswersAtNoClockFailsItsActions) {
    CliHarness cli;
    InsertAtmega16(cli, 0xE0);
    cli.adapter->putOnBoard(0); // a board without a clock
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--clk", "auto", "--signature"}), cli::kExitFailed);
    EXPECT_TRUE(cli.errHas("микросхема не ответила ни на одной частоте ISP вплоть до 5кГц")) << cli.err.str();
}

} // namespace
} // namespace strizh::clitest
