// strizh-cli --report over a small record: the period and the station choose the chips, and the
// HTML page's tables say what the JSON report says, figure for figure.
#include "CliHarness.h"
#include "images/Sha256.h"
#include "production/DatabaseTarget.h"
#include "shiftreport/HtmlTables.h"
#include "shiftreport/ShiftFixture.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <regex>

namespace strizh::clitest {
namespace {

using Json = nlohmann::json;
using shifttest::HtmlTable;
using shifttest::ReadFile;
using shifttest::Table;

// The share of good chips with one decimal and a comma: 1 passed and 2 failed give "33,3%". At
// least one chip is needed, because 0 / 0 prints no decimal point and the replacement below relies
// on finding one.
std::string Percent(std::int64_t passed, std::int64_t failed) {
    char text[16];
    std::snprintf(text, sizeof text, "%.1f",
                  100.0 * static_cast<double>(passed) / static_cast<double>(passed + failed));
    std::string result = text;
    result[result.find('.')] = ',';
    return result + "%"; // the no-break space before it is taken out with the others
}

// The page's cells are text while the JSON figures are numbers, so the figure is converted before
// the two are compared.
std::string N(const Json& value) {
    return std::to_string(value.get<std::int64_t>());
}

// "2026-12-15T08" → "15.12.2026 08:00"
std::string Hour(const std::string& hour) {
    // Cuts by fixed positions, so the text must have the full width with leading zeros: year at 0,
    // month at 5, day at 8 and hour at 11.
    return hour.substr(8, 2) + "." + hour.substr(5, 2) + "." + hour.substr(0, 4) + " " + hour.substr(11, 2) +
           ":00";
}

class CliReport : public ::testing::Test {
  protected:
    void SetUp() override { shifttest::FillFixture(*production::OpenDatabase(db)); }
    TempDir dir;
    // Must stay declared after dir, because members are initialised in the order of declaration
    // and this one calls dir.file().
    std::string db = dir.file("line.db");
};

// One run gives both the JSON and the page. The expected rows are built from the JSON and compared
// with the page's tables, order of rows included. The fixed row counts beside the comparisons are
// needed because two empty tables would also agree.
TEST_F(CliReport, ThePagesTablesAndTheJsonAgree) {
    CliHarness cli;
    const std::string page = dir.file("отчёт.html");
    ASSERT_EQ(cli.run({"--report", "--db", db, "--json", "--html", page}), cli::kExitOk) << cli.err.str();
    const Json json = Json::parse(cli.out.str());
    const std::string html = ReadFile(page);
    EXPECT_EQ(json["html"], page);

    Table expected;
    // The total and the percentage are worked out here from passed and failed, so the page's own
    // arithmetic is checked as well as its copying.
    for (const Json& s : json["stations"]) {
        expected.push_back({s["station"], N(s["passed"]), N(s["failed"]),
                            std::to_string(s["passed"].get<int>() + s["failed"].get<int>()),
                            Percent(s["passed"], s["failed"])});
    }
    EXPECT_EQ(HtmlTable(html, "table-stations"), expected);
    EXPECT_EQ(expected.size(), 3U);

    expected.clear();
    for (const Json& a : json["adapters"]) {
        expected.push_back({a["station"], a["adapter"], N(a["passed"]), N(a["failed"]),
                            std::to_string(a["passed"].get<int>() + a["failed"].get<int>()),
                            Percent(a["passed"], a["failed"])});
    }
    EXPECT_EQ(HtmlTable(html, "table-adapters"), expected);
    EXPECT_EQ(expected.size(), 4U);

    expected.clear();
    // Rows are per hour and station, without a percentage. The hour is turned from the JSON form
    // into the page's form before the comparison.
    for (const Json& h : json["hours"]) {
        expected.push_back({Hour(h["hour"]), h["station"], N(h["passed"]), N(h["failed"]),
                            std::to_string(h["passed"].get<int>() + h["failed"].get<int>())});
    }
    EXPECT_EQ(HtmlTable(html, "table-hours"), expected);
    EXPECT_EQ(expected.size(), 5U);

    expected.clear();
    for (const Json& f : json["failures"]) {
        expected.push_back({f["station"], f["words"], N(f["chips"])});
    }
    EXPECT_EQ(HtmlTable(html, "table-failures"), expected);
    // Agreement alone would not notice the same mistake in both outputs, so these rows are also
    // compared with known ones.
    EXPECT_EQ(expected, (Table{{"st-1", "сравнение Flash", "2"},
                               {"st-2", "стирание", "1"},
                               {"st-3", "другая микросхема", "1"}}));

    expected.clear();
    for (const Json& p : json["serials"]) {
        // The ranges are ready-made text in the JSON and must appear in the page unchanged; only
        // the three counts are converted.
        expected.push_back({p["spec"], N(p["issued"]), p["issuedRanges"], N(p["used"]), p["usedRanges"],
                            N(p["burned"]), p["burnedRanges"]});
    }
    EXPECT_EQ(HtmlTable(html, "table-serials"), expected);
    EXPECT_EQ(expected.size(), 2U);

    const Table duplicates = HtmlTable(html, "table-duplicates");
    // The sizes must agree before the loop, which uses one index for both lists. Columns 0, 1 and
    // 3 are compared; column 2 is left out.
    ASSERT_EQ(duplicates.size(), json["duplicates"].size());
    ASSERT_EQ(duplicates.size(), 2U);
    for (std::size_t i = 0; i < duplicates.size(); ++i) {
        EXPECT_EQ(duplicates[i][0], N(json["duplicates"][i]["serial"]));
        EXPECT_EQ(duplicates[i][1], json["duplicates"][i]["pool"]);
        EXPECT_EQ(duplicates[i][3], json["duplicates"][i]["station"]);
    }

    // The charts draw from the same figures the JSON report gives.
    std::smatch figures;
    // The pattern takes everything up to the next "<", so the embedded JSON must not contain that
    // character. The assertion stops the test before an empty match is parsed.
    ASSERT_TRUE(std::regex_search(
        html, figures, std::regex("<script type=\"application/json\" id=\"figures\">([^<]*)</script>")));
    const Json drawn = Json::parse(std::string(figures[1]));
    // Goes through the keys embedded in the page, so each of them must equal the report's value,
    // while report keys the page does not embed are not looked at.
    for (const auto& [key, value] : drawn.items()) {
        EXPECT_EQ(value, json[key]) << key;
    }

    // The old fields keep their meaning beside the new ones.
    EXPECT_EQ(json["days"].size(), 3U);
    // Here used is the list of numbers itself, whereas in the serials part the field of the same
    // name is a count.
    EXPECT_EQ(json["pools"][0]["used"], Json::array({1, 2, 3, 4, 5}));
    // The lot, the outage and the replay the record keeps: one row each, in the page as in the JSON.
    for (const char* part : {"lots", "outages", "replays"}) {
        EXPECT_EQ(json[part].size(), 1U) << part;
        EXPECT_EQ(HtmlTable(html, std::string("table-") + part).size(), json[part].size()) << part;
    }
    EXPECT_EQ(json["lots"][0]["good"], 1);
    EXPECT_EQ(json["replays"][0]["records"], 3);
}

// The whole text is compared, so column widths and line order are fixed too. Within the period
// station st-1 has one good chip, with number 4, and two failed ones, with number 6 burned.
TEST_F(CliReport, ThePeriodAndTheStationFilterTheTextReport) {
    CliHarness cli;
    ASSERT_EQ(cli.run({"--report", "--db", db, "--since", "2026-12-15T09:00", "--until", "2026-12-16",
                       "--station", "st-1"}),
              cli::kExitOk)
        << cli.err.str();
    EXPECT_EQ(cli.out.str(), "Отчёт производства: " + db +
                                 ", с 2026-12-15T09:00, до 2026-12-16, станция st-1\n"
                                 "День        Станция           Микросхема  Годных  Брак\n"
                                 "2026-12-15  st-1              Atmega16    1       2\n"
                                 "Итого: годных 1, брак 2\n"
                                 "Серийные номера 0x3FF0:4:1:1: использовано 1 (4); сожжено 1: 6 (st-1)\n"
                                 "Выпущенные задания:\n  " +
                                 shifttest::kJobBIdentity + "  «плата Б», 2026-12-16T04:00:00Z, engineer\n");

    // The first 12 characters of the identity are enough to choose the job. The report returns
    // them as they were given, and only station st-3 is left.
    const std::string job = shifttest::kJobBIdentity.substr(0, 12);
    ASSERT_EQ(cli.run({"--report", "--db", db, "--job-id", job, "--json"}), cli::kExitOk) << cli.err.str();
    const Json json = Json::parse(cli.out.str());
    EXPECT_EQ(json["jobId"], job);
    ASSERT_EQ(json["stations"].size(), 1U);
    EXPECT_EQ(json["stations"][0]["station"], "st-3");
}

// A period without records is not an error: the exit code stays kExitOk and the page is still
// written, with a sentence in place of the charts.
TEST_F(CliReport, AnEmptyPeriodWritesAPageThatSaysSo) {
    CliHarness cli;
    const std::string page = dir.file("empty.html");
    ASSERT_EQ(cli.run({"--report", "--db", db, "--since", "2030-01-01", "--html", page}), cli::kExitOk);
    EXPECT_TRUE(cli.errHas("за период записей нет")) << cli.err.str();
    const std::string html = ReadFile(page);
    EXPECT_NE(html.find("За этот период в базе данных нет ни одной записи"), std::string::npos);
    EXPECT_EQ(html.find("<canvas"), std::string::npos);
}

TEST_F(CliReport, WhatCannotBeReadOrWrittenIsAClearRefusal) {
    {
        // The temporary stream is closed at the end of the statement, so the text is in the file
        // before the program opens it.
        std::ofstream(dir.file("bad.db"), std::ios::binary) << "это не база данных, а письмо";
        // A database of our version whose tables are gone.
        auto torn = production::OpenDatabase(dir.file("torn.db"));
        torn->query("CREATE TABLE strizh_schema (version INTEGER NOT NULL, database_id TEXT)");
        torn->query("INSERT INTO strizh_schema VALUES (5, 'abc')");
    }
    struct Case {
        std::vector<std::string> arguments;
        std::string says;
    };
    // The cases cover databases that cannot be read, a page that cannot be written, wrong values
    // for the report's options, and report options used without --report. The reversed period has
    // two valid dates, so it is their order that is refused.
    const std::vector<Case> cases = {
        {{"--report", "--db", dir.file("bad.db"), "--html", dir.file("a.html")},
         "не является базой данных SQLite"},
        {{"--report", "--db", dir.file("torn.db"), "--html", dir.file("a.html")}, "не читается: "},
        {{"--report", "--db", db, "--html", dir.file("нет/a.html")}, "не удаётся записать отчёт"},
        {{"--report", "--db", db, "--until", "16.12.2026"}, "--until ждёт дату"},
        {{"--report", "--db", db, "--since", "2026-12-16", "--until", "2026-12-15"}, "период пуст"},
        {{"--report", "--db", db, "--job-id", "xyz"}, "--job-id ждёт"},
        {{"--report", "--db", db, "--html", ""}, "--html: пустое значение"},
        {{"-c", "Atmega16", "--until", "2026-12-01", "--erase"}, "--until действует только с --report"},
        {{"-c", "Atmega16", "--html", "a.html", "--erase"}, "--html действует только с --report"},
        {{"-c", "Atmega16", "--job-id", "0123abcd", "--erase"}, "--job-id действует только с --report"},
    };
    for (const Case& c : cases) {
        CliHarness cli;
        EXPECT_EQ(cli.run(c.arguments), cli::kExitUsage) << c.arguments.back();
        EXPECT_TRUE(cli.errHas(c.says)) << c.says << ": " << cli.err.str();
    }
    // Both unreadable databases were asked for a.html, so a refusal must leave no page behind. The
    // missing folder must not have been created either.
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.html")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("нет")));
}

} // namespace
} // namespace strizh::clitest
