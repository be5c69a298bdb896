// The shift's figures from a small record, on SQLite and on a throwaway PostgreSQL server.
#include "ProductionRig.h"
#include "images/Sha256.h"
#include "shiftreport/ActionWords.h"
#include "shiftreport/FiguresJson.h"
#include "shiftreport/RussianFormat.h"
#include "shiftreport/ShiftFigures.h"
#include "shiftreport/ShiftFixture.h"

#include <gtest/gtest.h>

namespace strizh::shifttest {
namespace {

using production::Engine;
using namespace shiftreport;
using productiontest::FreshTarget;
using productiontest::TempDir;

// Fills a fresh database with the fixture record, reads the shift's figures under different
// queries and compares them as short texts. The helpers Yields, Hours, Failures, Pools and
// Duplicates flatten a list into one string, so a single comparison also catches a wrong order or
// an extra row. The FiguresTest cases run once for each engine and expect the same answers from
// both. The plain tests after them check the words for failures, the Russian number and time
// formats and the query check, with no database.
class FiguresTest : public ::testing::TestWithParam<Engine> {
  protected:
    void SetUp() override {
        target = FreshTarget(GetParam(), dir);
        database = production::OpenDatabase(target);
        FillFixture(*database);
    }
    ShiftFigures read(const ShiftQuery& query) { return ReadShiftFigures(*database, query); }

    // Declared before the database so that it is destroyed after it: the connection closes before
    // the folder goes.
    TempDir dir;
    std::string target;
    std::unique_ptr<production::Database> database;
};

// Three passed and none failed on usb:1 of st-1 read "st-1/usb:1 3+0; ". A count without an
// adapter shows the station alone.
std::string Yields(const std::vector<YieldCount>& counts) {
    std::string text;
    for (const YieldCount& count : counts) {
        text += count.station + (count.adapter.empty() ? "" : "/" + count.adapter) + " " +
                std::to_string(count.passed) + "+" + std::to_string(count.failed) + "; ";
    }
    return text;
}

std::string Hours(const std::vector<HourCount>& hours) {
    std::string text;
    for (const HourCount& hour : hours) {
        // Cuts the year and month: "2026-12-15T08" becomes "15T08". An hour shorter than 8
        // characters would make substr throw.
        text += hour.hour.substr(8) + " " + hour.station + " " + std::to_string(hour.passed) + "+" +
                std::to_string(hour.failed) + "; ";
    }
    return text;
}

std::string Failures(const std::vector<FailureCount>& failures) {
    std::string text;
    for (const FailureCount& failure : failures) {
        text +=
            failure.station + " " + FailureWords(failure) + " " + std::to_string(failure.chips) + "; ";
    }
    return text;
}

std::string Pools(const std::vector<PoolFigures>& pools) {
    std::string text;
    for (const PoolFigures& pool : pools) {
        // The labels mean issued, on good chips and burned. With no numbers to show, nothing
        // stands between the label and the semicolon, hence "сожжено ; " in the expected texts.
        text += pool.spec + " выдано " + RangesText(pool.issued) + ", на годных " + RangesText(pool.used) +
                ", сожжено " + RangesText(pool.burned) + "; ";
    }
    return text;
}

std::string Duplicates(const std::vector<DuplicateNumber>& duplicates) {
    std::string text;
    for (const DuplicateNumber& duplicate : duplicates) {
        // The field other has two meanings: for a record set aside it is the station that holds
        // the number, otherwise the second pool's spec.
        text += std::string(duplicate.setAside ? "отложена " : "пулы ") + duplicate.pool + " " +
                std::to_string(duplicate.value) + " " + duplicate.other + " " + duplicate.station + "; ";
    }
    return text;
}

TEST_P(FiguresTest, TheWholeRecord) {
    const ShiftFigures figures = read({});
    EXPECT_EQ(Yields(figures.stations), "st-1 4+2; st-2 2+1; st-3 1+1; ");
    EXPECT_EQ(Yields(figures.adapters), "st-1/usb:1 3+0; st-1/usb:2 1+2; st-2/usb:7 2+1; st-3/usb:9 1+1; ");
    EXPECT_EQ(Hours(figures.hours),
              "15T08 st-1 3+0; 15T08 st-2 2+0; 15T09 st-1 1+2; 15T09 st-2 0+1; 16T07 st-3 1+1; ");
    // The two Flash mismatches of st-1 are at different addresses, 1f0h and 20h, yet make one line
    // with 2 chips: the address does not split a cause.
    EXPECT_EQ(Failures(figures.failures),
              "st-1 сравнение Flash 2; st-2 стирание 1; st-3 другая микросхема 1; ");
    // In the first pool st-1 used 1 to 4 and st-3 used 5, while 6 was burned, so issued is 1–6.
    // The second pool steps by 4 from 3, so its 3 and 7 stay apart.
    EXPECT_EQ(Pools(figures.pools), "0x3FF0:4:1:1 выдано 1–6, на годных 1–5, сожжено 6; "
                                    "0x3FF0:4:3:4 выдано 3, 7, на годных 3, 7, сожжено ; ");
    // Number 3 went on a chip at st-1 from one pool and on another at st-2 from the other. Number
    // 2 is st-3's set-aside record, whose number st-1 already holds.
    EXPECT_EQ(Duplicates(figures.duplicates), "пулы 0x3FF0:4:1:1 3 0x3FF0:4:3:4 st-1, st-2; "
                                              "отложена 0x3FF0:4:1:1 2 st-1 st-3; ");
    // Only job B has a row in releases, so job A's run at st-1 makes no lot.
    ASSERT_EQ(figures.lots.size(), 1U);
    EXPECT_EQ(figures.lots[0].identity, kJobBIdentity);
    EXPECT_EQ(figures.lots[0].name, "плата Б");
    EXPECT_EQ(figures.lots[0].released, "2026-12-16T04:00:00Z");
    EXPECT_EQ(figures.lots[0].releasedBy, "engineer");
    EXPECT_EQ(figures.lots[0].good, 1) << "the good chips of st-3's run of the lot";
    ASSERT_EQ(figures.outages.size(), 1U);
    EXPECT_EQ(figures.outages[0].station, "st-1");
    EXPECT_EQ(figures.outages[0].from, "2026-12-15T08:55:00+0300");
    EXPECT_EQ(figures.outages[0].to, "2026-12-15T09:02:00+0300");
    ASSERT_EQ(figures.replays.size(), 1U);
    EXPECT_EQ(figures.replays[0].records, 3);
    EXPECT_FALSE(figures.empty());
}

TEST_P(FiguresTest, OutagesAndLotsFollowThePeriodAndTheJob) {
    // The outage and the replay are st-1's of the 15th; the lot is of the job st-3 ran on the 16th.
    const ShiftFigures sixteenth = read({"2026-12-16", "", "", ""});
    EXPECT_TRUE(sixteenth.outages.empty());
    EXPECT_TRUE(sixteenth.replays.empty());
    EXPECT_EQ(sixteenth.lots.size(), 1U);
    const ShiftFigures fifteenth = read({"2026-12-15", "2026-12-16", "", ""});
    EXPECT_EQ(fifteenth.outages.size(), 1U);
    EXPECT_EQ(fifteenth.replays.size(), 1U);
    EXPECT_TRUE(fifteenth.lots.empty());
    // st-1 lost the database from 08:55 to 09:02: a period it overlaps shows it, one it does not, not.
    struct Period {
        std::string since;
        std::string until;
        std::size_t outages;
    };
    // The edges differ: a period starting at 09:02, the minute the outage ended, still shows it,
    // while one ending at 08:55, the minute it began, does not.
    for (const Period& period : std::vector<Period>{{"2026-12-15T09:00", "2026-12-16", 1},
                                                    {"2026-12-15T09:02", "", 1},
                                                    {"2026-12-15T09:03", "", 0},
                                                    {"2026-12-15T08:00", "2026-12-15T08:56", 1},
                                                    {"2026-12-15T08:00", "2026-12-15T08:55", 0}}) {
        EXPECT_EQ(read({period.since, period.until, "", ""}).outages.size(), period.outages)
            << period.since << " .. " << period.until;
    }
    // The job's identity as the run keeps it chooses its chips.
    const ShiftFigures jobB = read({"", "", "", kJobBIdentity.substr(0, 8)});
    // The first eight digits of the identity are enough to choose st-3's run.
    EXPECT_EQ(Yields(jobB.stations), "st-3 1+1; ");
    EXPECT_EQ(jobB.lots.size(), 1U);
}

TEST_P(FiguresTest, APeriodAStationAndAJobChooseTheirChipsAndNumbers) {
    struct Case {
        ShiftQuery query;
        std::string stations;
        std::string pools;
        std::string duplicates;
    };
    // The run of st-1 keeps the job's text but no identity, so its chips are found by the SHA-256
    // of that text, final newline included.
    const std::string jobA = images::Sha256Hex(kJobA).substr(0, 8);
    // In the first case the period from 09:00 leaves st-1 two failures and the chip with number 4,
    // st-2 one failure, and the number 6 burned at 09:50. Both chips with number 3 were made
    // before 09:00, so no duplicate is left.
    const std::vector<Case> cases = {
        // Since is inclusive to the minute, until exclusive; a date alone is its midnight.
        {{"2026-12-15T09:00", "2026-12-16", "", ""},
         "st-1 1+2; st-2 0+1; ",
         "0x3FF0:4:1:1 выдано 4, 6, на годных 4, сожжено 6; ",
         ""},
        {{"2026-12-15T08:10", "2026-12-15T08:20", "", ""},
         "st-1 1+0; ",
         "0x3FF0:4:1:1 выдано 1, на годных 1, сожжено ; ",
         ""},
        {{"2026-12-16", "", "", ""},
         "st-3 1+1; ",
         "0x3FF0:4:1:1 выдано 5, на годных 5, сожжено ; ",
         "отложена 0x3FF0:4:1:1 2 st-1 st-3; "},
        // The number that two pools put on two chips shows with either station.
        {{"", "", "st-2", ""},
         "st-2 2+1; ",
         "0x3FF0:4:3:4 выдано 3, 7, на годных 3, 7, сожжено ; ",
         "пулы 0x3FF0:4:1:1 3 0x3FF0:4:3:4 st-1, st-2; "},
        // A job's chips and their numbers; a burned number and a set-aside record name no run.
        {{"", "", "st-1", jobA},
         "st-1 4+2; ",
         "0x3FF0:4:1:1 выдано 1–4, на годных 1–4, сожжено ; ",
         "пулы 0x3FF0:4:1:1 3 0x3FF0:4:3:4 st-1, st-2; "},
        {{"", "", "", "0123abcd"}, "", "", ""},
        {{"2027-01-01", "", "", ""}, "", "", ""},
    };
    for (const Case& c : cases) {
        const ShiftFigures figures = read(c.query);
        const std::string name =
            c.query.since + ".." + c.query.until + " " + c.query.station + " " + c.query.jobId;
        EXPECT_EQ(Yields(figures.stations), c.stations) << name;
        EXPECT_EQ(Pools(figures.pools), c.pools) << name;
        EXPECT_EQ(Duplicates(figures.duplicates), c.duplicates) << name;
        // The days of the text report follow the same filter.
        std::int64_t chips = 0;
        for (const production::DayCount& day : figures.record.days) {
            chips += day.passed + day.failed;
        }
        // The days and the stations must add up to the same chips, so a filter missing from one of
        // them shows as a difference. The first case gives 1+2 and 0+1, 4 in all.
        std::int64_t counted = 0;
        for (const YieldCount& station : figures.stations) {
            counted += station.passed + station.failed;
        }
        EXPECT_EQ(chips, counted) << name;
    }
    EXPECT_TRUE(read({"2027-01-01", "", "", ""}).empty());
}

TEST(ActionWords, TheFirstActionThatFailedInTheStationsWords) {
    // Outcomes such as "allowed", "mismatch-forced" or a plain value like 0xE1 are not failures,
    // so the search goes on past them: in the third case it stops at erase. When no action failed
    // or the text cannot be read, the words say that no cause was recorded.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"erase=ok;write-flash=ok;verify-flash=mismatch@1f0h", "сравнение Flash"},
        {"check-clock=allowed;write-config=ok;low=0xE1;write-flash=transfer-errors", "запись Flash"},
        {"expect-signature=mismatch-forced;erase=adapter-silent;write-flash=skipped", "стирание"},
        {"write-userpage=failed", "запись массива пользователя"},
        {"verify-flash=ok(ranges)", "причина не записана"},
        {"", "причина не записана"},
        {"garbage;=;x=", "причина не записана"},
        // The reasons the tiles name instead of the action.
        {"check-clock=ok;check-signature=other-chip;erase=skipped", "другая микросхема"},
        {"check-signature=ok;erase=other-chip@1f0h;write-flash=skipped", "другая микросхема"},
        {"check-signature=no-answer;erase=skipped", "нет ответа"},
        {"check-signature=not-connected;erase=skipped", "нет ответа"},
        {"check-signature=ok;erase=no-answer;write-flash=skipped", "стирание"},
    };
    for (const auto& [actions, words] : cases) {
        // Both parts come from the same text because the cause can replace the action: no-answer
        // does so at check-signature but not at erase, whereas other-chip does so at either.
        const FailureCount failure{"st", FailedAction(actions), FailureCause(actions), 1};
        EXPECT_EQ(FailureWords(failure), words) << actions;
    }
}

TEST(RussianFormat, NumbersSharesAndTimes) {
    EXPECT_EQ(CountText(0), "0");
    // Four digits stay together, while 100000 is grouped by a no-break space.
    EXPECT_EQ(CountText(9999), "9999");
    EXPECT_EQ(CountText(100000), "100\u00a0000");
    EXPECT_EQ(CountText(1234567), "1\u00a0234\u00a0567");
    // With no chips there is no share to work out, so a dash stands in for the percentage. One
    // good chip of three gives 33,3.
    EXPECT_EQ(YieldText(0, 0), "—");
    EXPECT_EQ(YieldText(1, 2), "33,3\u00a0%");
    EXPECT_EQ(YieldText(2, 1), "66,7\u00a0%");
    EXPECT_EQ(YieldText(5, 0), "100,0\u00a0%");
    EXPECT_EQ(TimeText("2026-12-15T10:23:45+0300"), "15.12.2026 10:23");
    // An hour alone gets ":00", a date alone gets no time, and text that is not a time comes back
    // unchanged.
    EXPECT_EQ(TimeText("2026-12-15T10"), "15.12.2026 10:00");
    EXPECT_EQ(TimeText("2026-12-15"), "15.12.2026");
    EXPECT_EQ(TimeText("вчера"), "вчера");
}

TEST(ShiftQuery, ProblemsAreSaidBeforeTheDatabaseIsRead) {
    // An empty second part means the query is accepted. The refused ones include hour 24, a time
    // with seconds, a period that ends before it starts, and a job id that is too short or has a
    // letter outside hex.
    const std::vector<std::pair<ShiftQuery, std::string>> cases = {
        {{"2026-12-15T08:00", "2026-12-15T20:00", "st-1", "0123abcd"}, ""},
        {{"2026-12-15", "", "", ""}, ""},
        {{"15.12.2026", "", "", ""}, "--since ждёт"},
        {{"", "2026-12-15T24:00", "", ""}, "--until ждёт"},
        {{"2026-12-15T08:00:00", "", "", ""}, "--since ждёт"},
        {{"2026-12-15T20:00", "2026-12-15T08:00", "", ""}, "период пуст"},
        {{"", "", "", "0123"}, "--job-id ждёт"},
        {{"", "", "", "0123abcz"}, "--job-id ждёт"},
    };
    for (const auto& [query, says] : cases) {
        const std::string problem = QueryProblem(query);
        if (says.empty()) {
            EXPECT_EQ(problem, "") << query.since;
        } else {
            // Looks only for the part that names the option or the problem, so the rest of the
            // message may be reworded.
            EXPECT_NE(problem.find(says), std::string::npos) << problem;
        }
    }
}

std::string EngineName(const ::testing::TestParamInfo<Engine>& info) {
    return info.param == Engine::Sqlite ? "Sqlite" : "Postgres";
}

INSTANTIATE_TEST_SUITE_P(Sqlite, FiguresTest, ::testing::Values(Engine::Sqlite), EngineName);
INSTANTIATE_TEST_SUITE_P(Postgres, FiguresTest, ::testing::Values(Engine::Postgres), EngineName);

} // namespace
} // namespace strizh::shifttest
