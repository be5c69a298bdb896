// A lot without a database: counted from the station's journal and the lot starts beside it.
#include "line/JobGate.h"
#include "line/Journal.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace strizh::line {
namespace {

const std::string kJob(64, 'a');
const std::string kOtherJob(64, 'b');

class JournalLotTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "strizh-lot-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        folder = pattern;
        journal = folder + "/journal.csv";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    void chips(const std::string& job, int passed, int failed) {
        JournalFile file(journal);
        ASSERT_EQ(file.check(), "");
        file.tagJob(job);
        for (int i = 0; i < passed + failed; ++i) {
            JournalEntry entry;
            entry.chip = "Atmega16";
            entry.passed = i < passed;
            ASSERT_FALSE(file.append(entry));
        }
    }

    std::string folder;
    std::string journal;
};

TEST_F(JournalLotTest, TheLotCountsTheGoodChipsOfItsJobSinceItsLastStart) {
    EXPECT_EQ(GoodChipsInJournalLot(journal, kJob), 0) << "no journal yet";
    chips(kJob, 3, 2);
    chips(kOtherJob, 4, 0);
    chips("", 5, 0);   // a run without a job
    chips(kJob, 1, 0); // the station started again: the lot goes on
    EXPECT_EQ(GoodChipsInJournalLot(journal, kJob), 4);

    ASSERT_FALSE(RecordJournalLotStart(journal, kJob, "engineer", "2026-12-18T12:00:00+03:00"));
    EXPECT_EQ(GoodChipsInJournalLot(journal, kJob), 0);
    EXPECT_EQ(GoodChipsInJournalLot(journal, kOtherJob), 4) << "another job's lot goes on";
    chips(kJob, 2, 1);
    EXPECT_EQ(GoodChipsInJournalLot(journal, kJob), 2);

    std::ifstream starts(LotStartsPath(journal));
    std::string header;
    std::string line;
    std::getline(starts, header);
    std::getline(starts, line);
    EXPECT_EQ(header, "time,user,job,journal_offset");
    EXPECT_TRUE(line.starts_with("2026-12-18T12:00:00+03:00,engineer," + kJob + ",")) << line;
}

TEST_F(JournalLotTest, AJournalBegunAnewAfterTheLotStartIsTheNewLotsAsAWhole) {
    chips(kJob, 6, 0);
    ASSERT_FALSE(RecordJournalLotStart(journal, kJob, "engineer", "t"));
    std::filesystem::remove(journal);
    chips(kJob, 2, 0);
    EXPECT_EQ(GoodChipsInJournalLot(journal, kJob), 2);
}

// Without a database a lot is counted from the journal, so one whose lines name no job cannot
// hold it.
TEST_F(JournalLotTest, AJobsLotIsRefusedOnAJournalWithoutTheJobColumn) {
    {
        std::ofstream file(journal);
        file << kJournalHeaderWithoutJob << "\n";
    }
    const GateResult gate =
        PassJobGate({.identity = kJob, .name = "board", .journal = journal, .lot = 5}, {});
    EXPECT_EQ(gate.status, GateStatus::Refused);
    EXPECT_NE(gate.message.find("укажите новый файл журнала"), std::string::npos) << gate.message;
}

TEST_F(JournalLotTest, LinesOfOlderColumnsCarryNoJobAndCountForNone) {
    {
        std::ofstream file(journal);
        file << kJournalHeaderWithoutJob << "\n,Atmega16,,,pass,,,1,,,\n";
    }
    JournalFile file(journal);
    ASSERT_EQ(file.check(), "");
    EXPECT_EQ(file.columns(), JournalColumns::ToStation);
    file.tagJob(kJob);
    JournalEntry entry;
    entry.passed = true;
    ASSERT_FALSE(file.append(entry));
    EXPECT_EQ(GoodChipsInJournalLot(journal, kJob), 0);
}

} // namespace
} // namespace strizh::line
