// The report's page in a headless Chromium without a network: every chart drew on its canvas and no
// script failed, as the page itself notes in its DOM; a screenshot is kept beside the test binary.
#include "ProductionRig.h"
#include "shiftreport/ShiftFigures.h"
#include "shiftreport/ShiftFixture.h"
#include "shiftreport/ShiftReportHtml.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <unistd.h>

namespace strizh::shifttest {
namespace {

using namespace shiftreport;
using productiontest::TempDir;

// Writes report pages to a temporary folder, opens them in headless Chromium through shell
// commands and reads the counts that the page leaves in its self-check element. An empty browser
// path means none was found, and SetUp then skips the test before a command is built from it. If
// the browser is there but no network namespace can be made, the test fails instead. The full page
// is loaded twice, once for its DOM and once for the screenshot.
std::string Chromium() {
    for (const char* path : {"/usr/bin/chromium", "/usr/bin/chromium-browser"}) {
        if (::access(path, X_OK) == 0) {
            return path;
        }
    }
    return {};
}

// Returns what the command wrote to standard output. A pipe that cannot be opened gives an empty
// text and the exit status is dropped, so callers have to judge by the text.
std::string Output(const std::string& command) {
    std::string text;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return text;
    }
    std::array<char, 4096> buffer{};
    for (std::size_t got; (got = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0;) {
        text.append(buffer.data(), got);
    }
    ::pclose(pipe);
    return text;
}

// Chromium with no network at all: a network namespace of its own (as root the sandbox needs to go).
std::string BrowserCommand(const TempDir& dir) {
    const bool root = ::geteuid() == 0;
    // An ordinary user needs -r as well: it makes a user namespace in which the caller is root and
    // may create the network one.
    return std::string(root ? "unshare -n " : "unshare -rn ") + Chromium() + " --headless" +
           (root ? " --no-sandbox" : "") + " --disable-gpu --disable-dev-shm-usage --hide-scrollbars" +
           " --user-data-dir=" + dir.file("profile");
}

struct SelfCheck {
    // -1 stands for "not found", so a page without the element fails the check for 0 errors rather
    // than passing it.
    int charts = -1;
    int drawn = -1;
    int errors = -1;
    std::string text;
};

SelfCheck ReadSelfCheck(const std::string& dom) {
    SelfCheck check;
    std::smatch found;
    const std::regex element(R"re(<div id="self-check"([^>]*)>([^<]*)</div>)re");
    if (!std::regex_search(dom, found, element)) {
        return check;
    }
    const std::string attributes = found[1];
    check.text = found[2];
    // Takes the digits of one attribute: data-charts="7" gives 7, and a missing attribute gives
    // -1.
    const auto number = [&](const char* name) {
        std::smatch value;
        const std::regex pattern(std::string(name) + R"re(="(\d+)")re");
        return std::regex_search(attributes, value, pattern) ? std::stoi(value[1]) : -1;
    };
    check.charts = number("data-charts");
    check.drawn = number("data-drawn");
    check.errors = number("data-errors");
    return check;
}

ShiftFigures FullFigures(const TempDir& dir) {
    auto database = production::OpenDatabase(dir.file("line.db"));
    FillFixture(*database);
    ShiftFigures figures = ReadShiftFigures(*database, {});
    // What the record will keep of releases, outages and replays, drawn as the page will draw them.
    figures.lots = {{"4591c6230d5e", "плата А", "2026-12-15T07:30:00+0300", "engineer", 5},
                    {"77aa01b2c3d4", "плата Б", "2026-12-15T07:40:00+0300", "engineer", 1}};
    // The second outage has an empty end, so the page is also drawn with one that has not
    // finished.
    figures.outages = {{"st-1", "2026-12-15T08:35:00+0300", "2026-12-15T08:55:00+0300"},
                       {"st-2", "2026-12-15T09:20:00+0300", ""}};
    figures.replays = {{"st-1", "2026-12-15T08:55:00+0300", 3}};
    return figures;
}

class Browser : public ::testing::Test {
  protected:
    void SetUp() override {
        if (Chromium().empty()) {
            GTEST_SKIP() << "chromium is not installed (Debian package chromium)";
        }
        // Tries the same unshare flags as BrowserCommand() on a command that does nothing; the two
        // must be changed together.
        const std::string cut = ::geteuid() == 0 ? "unshare -n true" : "unshare -rn true";
        ASSERT_EQ(std::system((cut + " 2>/dev/null").c_str()), 0)
            << "no network namespace for the browser here (" << cut << ")";
    }
    std::string page(const ShiftFigures& figures, const std::string& name) {
        const std::string path = dir.file(name);
        // The stream is a temporary, closed at the end of the statement, so the page is fully on
        // disk before the browser opens it.
        std::ofstream(path, std::ios::binary)
            << ShiftReportHtml(figures, "line.db", "2026-12-16T08:00:00+0300");
        return path;
    }
    TempDir dir;
};

TEST_F(Browser, EveryChartDrawsWithoutAScriptErrorAndNoNetwork) {
    const std::string path = page(FullFigures(dir), "report.html");
    const SelfCheck check =
        ReadSelfCheck(Output(BrowserCommand(dir) + " --dump-dom file://" + path + " 2>/dev/null"));
    EXPECT_EQ(check.errors, 0) << check.text;
    EXPECT_EQ(check.charts, 7) << "hours, outages, stations, adapters, failures, lots, serials";
    EXPECT_EQ(check.drawn, check.charts) << check.text;

    const std::string screenshot = std::string(STRIZH_SCREENSHOT_DIR) + "/shift-report.png";
    // Without this, a picture left by an earlier run would pass the size check even if the browser
    // wrote nothing now.
    std::filesystem::remove(screenshot);
    Output(BrowserCommand(dir) + " --window-size=1280,4200 --screenshot=" + screenshot + " file://" + path +
           " >/dev/null 2>&1");
    // A missing file counts as 0 bytes, so it fails here as a size instead of throwing from
    // file_size().
    EXPECT_GT(std::filesystem::exists(screenshot) ? std::filesystem::file_size(screenshot) : 0U, 10000U);
}

TEST_F(Browser, AnEmptyPeriodSaysSoWithoutCharts) {
    auto database = production::OpenDatabase(dir.file("line.db"));
    FillFixture(*database);
    // The period starts years after the fixture's last chip of December 2026, so the database has
    // rows but none are chosen.
    const std::string path = page(ReadShiftFigures(*database, {"2030-01-01", "", "", ""}), "empty.html");
    const std::string dom = Output(BrowserCommand(dir) + " --dump-dom file://" + path + " 2>/dev/null");
    const SelfCheck check = ReadSelfCheck(dom);
    EXPECT_EQ(check.errors, 0) << check.text;
    EXPECT_EQ(check.charts, 0);
    EXPECT_NE(dom.find("За этот период в базе данных нет ни одной записи"), std::string::npos);
}

} // namespace
} // namespace strizh::shifttest
