#include "line/JobFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <gtest/gtest.h>

namespace strizh::line {
namespace {

const std::string kSum = "a5d30125bddee26f0a887b3db855a6c9d2ed36a08f134abd6e718e9eec666a93";

Job FullJob() {
    Job job;
    job.name = "Плата управления, ред. 3";
    job.chip = "ATmega16";
    job.isp = "auto";
    job.clk = "8 МГц";
    job.target = "board";
    job.boardClock = "8M";
    job.allowClockChange = true;
    job.verifyMode = "whole";
    job.expectSignature = "1E9403";
    job.force = true;
    job.keepGoing = true;
    job.actions = {{"erase", "", "", ""},
                   {"write-flash", "firmware/fw.hex", kSum, ""},
                   {"verify-flash", "", "", ""},
                   {"write-config", "", "", "low=0xE1,high=0x99"}};
    job.serial = JobSerial{0x3FF0, 4, 1000, 2, "eeprom"};
    job.journal = "journal.csv";
    job.spool = "/var/spool/strizh/line";
    job.database = "postgresql://line@db.local/production";
    job.station = "участок-1";
    job.count = 500;
    job.lot = 2000;
    return job;
}

TEST(JobFile, EveryDecisionComesBackAsWritten) {
    const Job job = FullJob();
    const JobRead read = ParseJob(JobText(job));
    ASSERT_TRUE(read.job) << read.error;
    EXPECT_EQ(*read.job, job);

    Job least;
    least.chip = "ЛМ101";
    least.actions = {{"signature", "", "", ""}};
    const JobRead small = ParseJob(JobText(least));
    ASSERT_TRUE(small.job) << small.error;
    EXPECT_EQ(*small.job, least);
}

// The identity is what sha256sum prints for the file: any byte changed, a space included, is
// another job.
TEST(JobFile, TheIdentityIsTheSha256OfTheFilesBytes) {
    const std::string text = JobText(FullJob());
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "strizh-identity-job.json";
    ASSERT_TRUE(WriteJobFile(path.string(), FullJob()).empty());
    const JobRead read = ReadJobFile(path.string());
    std::filesystem::remove(path);
    ASSERT_TRUE(read.job) << read.error;
    EXPECT_EQ(read.identity, JobIdentity(text));
    EXPECT_EQ(JobIdentity(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(ShortIdentity(JobIdentity("")), "e3b0c442");
    const JobRead spaced = ParseJob(text + " ");
    ASSERT_TRUE(spaced.job);
    EXPECT_EQ(*spaced.job, *read.job);
    EXPECT_NE(spaced.identity, read.identity);
}

TEST(JobFile, WhatCannotBeKeptIsRefusedWithALine) {
    const std::string good = JobText(FullJob());
    auto with = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        const std::size_t at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return text.replace(at, from.size(), to);
    };
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"{ not json", "не JSON"},
        {"[1, 2]", "не объект"},
        {with("\"strizh-job\"", "\"other\""), "не файл задания"},
        {with("\"version\": 1", "\"version\": 2"), "более новой версией программы (формат 2"},
        {with("\"version\": 1,", ""), "нет номера версии"},
        {with("\"version\": 1", "\"version\": \"1\""), "«version»"},
        {with("\"chip\"", "\"chipp\""), "неизвестное поле «chipp»"},
        {with("\"force\": true", "\"force\": 1"), "«force»"},
        {with("\"sha256\": \"" + kSum + "\"", "\"sha256\": \"abc\""), "нет суммы SHA-256"},
        {with(",\n      \"sha256\": \"" + kSum + "\"", ""), "нет суммы SHA-256"},
        {with("\"target\": \"board\"", "\"target\": \"bench\""), "socket или board"},
        {with("\"verifyMode\": \"whole\"", "\"verifyMode\": \"all\""), "ranges или whole"},
        {with("\"boardClock\": \"8M\"", "\"boardClock\": \"fast\""), "«boardClock» — частота"},
        {with("line@db.local", "line:secret@db.local"), "пароль"},
        {with("\"length\": 4", "\"length\": 9"), "«length»"},
        {with("\"count\": 500", "\"count\": -1"), "«count»"},
        {with("\"lot\": 2000", "\"lot\": 0"), "«lot»"},
        {with("\"lot\": 2000", "\"lot\": \"2000\""), "«lot»"},
    };
    for (const auto& [text, expected] : cases) {
        const JobRead read = ParseJob(text);
        EXPECT_FALSE(read.job) << text;
        EXPECT_NE(read.error.find(expected), std::string::npos) << read.error << "\n" << text;
    }
}

// A key given twice would lose one of its values without a word; the sum may come in upper case.
TEST(JobFile, AKeyGivenTwiceIsNamedAndAnUpperCaseSumIsTaken) {
    const std::string good = JobText(FullJob());
    auto with = [&good](const std::string& from, const std::string& to) {
        std::string text = good;
        return text.replace(text.find(from), from.size(), to);
    };
    const std::vector<std::pair<std::string, std::string>> twice = {
        {with("\"chip\": \"ATmega16\"", "\"chip\": \"ATmega16\", \"chip\": \"ATmega128\""),
         "поле «chip» задано дважды"},
        {with("\"action\": \"erase\"", "\"action\": \"erase\", \"action\": \"read-flash\""),
         "поле «action» задано дважды"},
        {with("\"length\": 4", "\"length\": 4, \"length\": 2"), "поле «length» задано дважды"},
    };
    for (const auto& [text, expected] : twice) {
        const JobRead read = ParseJob(text);
        EXPECT_FALSE(read.job) << text;
        EXPECT_EQ(read.error, expected);
    }
    std::string upper = kSum;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
    const JobRead read = ParseJob(with(kSum, upper));
    ASSERT_TRUE(read.job) << read.error;
    EXPECT_EQ(read.job->actions[1].sha256, kSum) << "kept as the sums are computed";

    const JobRead other = ParseJob(with("\"strizh-job\"", "\"strizh-jobs\""));
    EXPECT_EQ(other.error,
              "это не файл задания СТРИЖ: поле «format» — «strizh-jobs», а должно быть \"strizh-job\"");
}

TEST(JobFile, InvalidUtf8InAFileNameIsReplacedNotThrown) {
    Job job = FullJob();
    job.actions[1].file = "fw\xFF.hex";
    const JobRead read = ParseJob(JobText(job));
    ASSERT_TRUE(read.job) << read.error;
    EXPECT_EQ(read.job->actions[1].file, "fw\xEF\xBF\xBD.hex");
}

TEST(JobFile, PathsAreTheJobFoldersAndTheNameIsTheFilesByDefault) {
    EXPECT_EQ(JobPath("/srv/jobs/board.json", "firmware/fw.hex"), "/srv/jobs/firmware/fw.hex");
    EXPECT_EQ(JobPath("/srv/jobs/board.json", "../fw.hex"), "/srv/fw.hex");
    EXPECT_EQ(JobPath("/srv/jobs/board.json", "/abs/fw.hex"), "/abs/fw.hex");
    EXPECT_EQ(JobPath("board.json", "fw.hex"), "fw.hex");
    EXPECT_EQ(StoredJobPath("/srv/jobs/board.json", "/srv/jobs/firmware/fw.hex"), "firmware/fw.hex");
    EXPECT_EQ(StoredJobPath("/srv/jobs/board.json", "/srv/other/fw.hex"), "/srv/other/fw.hex");
    EXPECT_EQ(StoredJobPath("/srv/jobs/board.json", "/srv/jobs/../other/fw.hex"), "/srv/other/fw.hex");
    EXPECT_EQ(JobPath("/srv/jobs/board.json", StoredJobPath("/srv/jobs/board.json", "fw.hex")),
              std::filesystem::absolute("fw.hex").lexically_normal().string())
        << "a file given from the current folder is the same file when the job runs";

    Job job;
    EXPECT_EQ(JobDisplayName(job, "/srv/jobs/board-rev3.json"), "board-rev3");
    job.name = "Плата";
    EXPECT_EQ(JobDisplayName(job, "/srv/jobs/board-rev3.json"), "Плата");
}

TEST(JobFile, AFileThatIsNotThereOrAJobThatCannotBeWrittenSaysSo) {
    EXPECT_NE(ReadJobFile("/nonexistent/job.json").error.find("/nonexistent/job.json"), std::string::npos);
    EXPECT_NE(WriteJobFile("/nonexistent/job.json", FullJob()).find("/nonexistent/job.json"),
              std::string::npos);
}

} // namespace
} // namespace strizh::line
