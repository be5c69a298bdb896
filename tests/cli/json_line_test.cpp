// The line writer on its own: exact bytes, fields in the order given.
#include "line/JsonLine.h"

#include <gtest/gtest.h>

namespace strizh::line {
namespace {

TEST(JsonLine, KeepsTheOrderGivenAndWritesCompactly) {
    JsonLine line;
    EXPECT_EQ(line.text(), "{}");
    line.add("event", "result").add("z", std::int64_t{-9007199254740993}).add("a", true).add("m", 0);
    line.addRaw("days", R"([{"day":"2026-12-16","n":2}, []])");
    JsonLine tail;
    tail.add("ok", false).add("event", "summary"); // a field already there keeps its place
    EXPECT_EQ(
        line.merge(tail).text(),
        R"({"event":"summary","z":-9007199254740993,"a":true,"m":0,"days":[{"day":"2026-12-16","n":2},[]],)"
        R"("ok":false})");
}

TEST(JsonLine, EscapesControlCharactersAndReplacesBytesThatAreNotUtf8) {
    EXPECT_EQ(JsonString("Flash «ÿ» \"q\" \\ \t\n\x01\x1F"), R"("Flash «ÿ» \"q\" \\ \t\n\u0001\u001f")");
    EXPECT_EQ(JsonString("\xC3(\xFF"), "\"\uFFFD(\uFFFD\"");
    EXPECT_EQ(JsonLine().add("file\xFF", "x").text(), "{\"file\uFFFD\":\"x\"}");
}

} // namespace
} // namespace strizh::line
