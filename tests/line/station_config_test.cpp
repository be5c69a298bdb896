#include "line/StationConfig.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace strizh::line {
namespace {

class StationConfigTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "strizh-station-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        ::chmod(pattern.c_str(), 0755);
        folder = pattern;
        path = folder + "/station.conf";
    }
    void TearDown() override { std::filesystem::remove_all(folder); }

    StationConfigRead read(const std::string& text, mode_t mode = 0644) {
        {
            std::ofstream file(path, std::ios::trunc);
            file << text;
        }
        ::chmod(path.c_str(), mode);
        return ReadStationConfig(path, ::getuid());
    }

    std::string folder;
    std::string path;
};

TEST_F(StationConfigTest, NoFileIsABenchAndAFileNamesTheDatabaseAndTheStation) {
    const StationConfigRead none = ReadStationConfig(folder + "/absent.conf", ::getuid());
    EXPECT_FALSE(none.config);
    EXPECT_TRUE(none.error.empty());

    const StationConfigRead read =
        this->read("# участок пайки\n\n database = postgresql://line@db/production \n"
                   "station=участок-1\r\n");
    ASSERT_TRUE(read.config) << read.error;
    EXPECT_EQ(read.config->database, "postgresql://line@db/production");
    EXPECT_EQ(read.config->station, "участок-1");
}

TEST_F(StationConfigTest, WhatCannotBeReadOrMayHaveBeenEditedByAnOperatorIsRefused) {
    const std::vector<std::pair<std::string, std::string>> texts = {
        {"database\n", "КЛЮЧ=ЗНАЧЕНИЕ"},
        {"db=x.db\n", "неизвестный ключ «db»"},
        {"database=\n", "пустое значение"},
        {"database=a.db\ndatabase=b.db\n", "строка 2: «database» задан дважды"},
    };
    for (const auto& [text, expected] : texts) {
        const StationConfigRead refused = read(text);
        EXPECT_FALSE(refused.config) << text;
        EXPECT_NE(refused.error.find(expected), std::string::npos) << refused.error;
    }
    const StationConfigRead writable = read("database=a.db\n", 0666);
    EXPECT_FALSE(writable.config);
    EXPECT_NE(writable.error.find("может писать не только его владелец"), std::string::npos)
        << writable.error;

    (void)read("database=a.db\n");
    const StationConfigRead stranger = ReadStationConfig(path, ::getuid() + 1);
    EXPECT_FALSE(stranger.config);
    EXPECT_NE(stranger.error.find("принадлежит не"), std::string::npos) << stranger.error;

    ::chmod(folder.c_str(), 0777);
    const StationConfigRead openFolder = ReadStationConfig(path, ::getuid());
    EXPECT_FALSE(openFolder.config);
    EXPECT_NE(openFolder.error.find(folder), std::string::npos) << openFolder.error;
}

} // namespace
} // namespace strizh::line
