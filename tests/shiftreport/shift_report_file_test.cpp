// The page as text and the entry point the production window calls: what a name can do to the page,
// and what the caller is told when the report cannot be written.
#include "ProductionRig.h"
#include "shiftreport/ShiftFixture.h"
#include "shiftreport/ShiftReportFile.h"
#include "shiftreport/ShiftReportHtml.h"

#include <filesystem>
#include <gtest/gtest.h>

namespace strizh::shifttest {
namespace {

using namespace shiftreport;
using productiontest::TempDir;

// Each search resumes one character past the start of the last match, so overlapping matches count
// too: "aa" is found twice in "aaa".
std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

TEST(ShiftReportHtml, ANameCannotEndTheScriptOrAddMarkup) {
    ShiftFigures figures;
    // The name holds a closing script tag, a new script and a comment opening, the sequences that
    // can change how a browser reads a script element. It is put in the hours, the stations and
    // the adapters, so every place that prints one of them is tested.
    const std::string hostile = "</script><script>alert(1)</script><!--<b>";
    figures.hours = {{hostile, "2026-12-15T08", 1, 0}};
    figures.stations = {{hostile, "", 1, 0}};
    figures.adapters = {{hostile, "usb:1", 1, 0}};
    const std::string html = ShiftReportHtml(figures, "line.db", "2026-12-15T09:00:00+0300");
    // The name itself contains one "<script", so a single place that printed it raw would lift the
    // count above four. Escaped as "&lt;script" it does not match.
    EXPECT_EQ(Count(html, "<script"), 4U) << "the error catcher, the figures, Chart.js and the drawing";
    EXPECT_EQ(html.find("alert(1)</script>"), std::string::npos);
    EXPECT_EQ(html.find("<!--<b>"), std::string::npos);
    // The name must still be shown, as text. Without this check a page that dropped it altogether
    // would pass the ones above.
    EXPECT_NE(html.find("&lt;/script&gt;&lt;script&gt;alert(1)"), std::string::npos);
    EXPECT_EQ(html.find("http://"), std::string::npos) << "nothing to fetch";
    EXPECT_NE(html.find("Copyright 2014-2021 Chart.js Contributors"), std::string::npos);
}

TEST(WriteShiftReport, WritesTheWholeFileOrSaysWhyNotInRussian) {
    TempDir dir;
    FillFixture(*production::OpenDatabase(dir.file("line.db")));

    // The query narrows the report to st-1, hence the single station expected below. The Cyrillic
    // file name puts a path outside ASCII through the write as well.
    const ShiftReportResult written = WriteShiftReport(
        dir.file("line.db"), {"2026-12-15", "2026-12-16", "st-1", ""}, dir.file("отчёт.html"));
    EXPECT_TRUE(written.written) << written.error;
    EXPECT_EQ(written.error, "");
    // The size on disk is the measure, so a write cut short cannot pass as the whole report.
    EXPECT_EQ(written.bytes, std::filesystem::file_size(dir.file("отчёт.html")));
    EXPECT_EQ(written.figures.stations.size(), 1U);

    struct Case {
        std::string database;
        ShiftQuery query;
        std::string path;
        std::string says;
    };
    // The rows fail in turn on a folder that does not exist, on a path that is the directory
    // itself, on a missing database and on a date in the wrong form. The last two have a usable
    // a.html as their target, so only the database or the query can stop them.
    const std::vector<Case> cases = {
        {dir.file("line.db"), {}, dir.file("нет/отчёт.html"), "нет такой папки"},
        {dir.file("line.db"), {}, dir.file(""), "не удаётся записать отчёт"},
        {dir.file("none.db"), {}, dir.file("a.html"), "нет базы данных"},
        {dir.file("line.db"), {"15.12.2026", "", "", ""}, dir.file("a.html"), "--since ждёт"},
    };
    for (const Case& c : cases) {
        const ShiftReportResult result = WriteShiftReport(c.database, c.query, c.path);
        EXPECT_FALSE(result.written) << c.path;
        EXPECT_NE(result.error.find(c.says), std::string::npos) << result.error;
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("a.html")));
    // The scan comes after all the calls, so it covers the report that succeeded as well as the
    // failures.
    for (const auto& entry : std::filesystem::directory_iterator(dir.file(""))) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos)
            << "a temporary file left behind: " << entry.path();
    }
}

} // namespace
} // namespace strizh::shifttest
