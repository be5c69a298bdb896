// The output of several adapters at once: whole lines, and on a terminal one progress line each.
#include "CliHarness.h"
#include "cli/Console.h"
#include "cli/GangOutput.h"

#include <map>
#include <thread>

namespace strizh::clitest {
namespace {

// What a terminal shows after the bytes: carriage return, line feed, erase to the end of the
// line and cursor up, the only controls the board sends. Any other escape fails the test.
std::vector<std::string> Screen(const std::string& bytes) {
    // Rows are added as line feeds reach them, so output that ends in a line feed leaves an empty
    // last row, which the test of the final cursor position relies on.
    std::vector<std::string> rows(1);
    std::size_t row = 0;
    std::size_t column = 0;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        const char c = bytes[i];
        if (c == '\r') {
            column = 0;
        } else if (c == '\n') {
            ++row;
            column = 0;
            if (row == rows.size()) {
                rows.emplace_back();
            }
        } else if (c == '\033') {
            const std::string_view rest = std::string_view(bytes).substr(i);
            if (rest.starts_with("\033[K")) {
                // Cuts the row at the cursor; the minimum keeps a shorter row from being padded.
                // For "abc", a carriage return, "X" and this escape, the row goes from "abc" to
                // "Xbc" to "X".
                rows[row].resize(std::min(rows[row].size(), column));
                // The loop's own increment takes the escape byte, so only the remaining bytes are
                // skipped: two here, three for cursor up.
                i += 2;
            } else if (rest.starts_with("\033[1A")) {
                EXPECT_GT(row, 0U);
                // The row is unsigned, so moving up from row 0 would wrap round and index far
                // outside the rows; the check above reports it and the cursor stays.
                row = row > 0 ? row - 1 : 0;
                i += 3;
            } else {
                ADD_FAILURE() << "unexpected escape at " << i;
            }
        } else {
            // Cursor up keeps the column, so text may start beyond the end of a shorter row; the
            // gap is filled with blanks as a terminal would show it.
            if (rows[row].size() < column) {
                rows[row].resize(column, ' ');
            }
            if (column < rows[row].size()) {
                rows[row][column] = c;
            } else {
                rows[row] += c;
            }
            ++column; // bytes, not characters: fine for comparing what was written
        }
    }
    return rows;
}

TEST(CliGangOutput, TheTerminalKeepsEveryLineWholeAndOneProgressLinePerAdapterBelow) {
    std::ostringstream out;
    std::ostringstream err;
    const std::vector<std::string> adapters = {"001:001", "001:002", "SN-3"};
    cli::GangBoard board(out, err, true, adapters);
    constexpr int kLines = 200;
    std::vector<std::thread> threads;
    for (std::size_t slot = 0; slot < adapters.size(); ++slot) {
        // The slot is captured by value because the loop changes it while the threads start. The
        // rest is captured by reference, which holds because the threads are joined before those
        // objects go away.
        threads.emplace_back([&, slot] {
            cli::AdapterStreams streams(board, slot);
            // Declared before the console that writes through it, so it is destroyed after it.
            cli::Console console(streams.out(), streams.err(),
                                 {.adapter = adapters[slot], .status = streams.status()},
                                 [] { return std::chrono::steady_clock::now(); });
            for (int i = 0; i < kLines; ++i) {
                console.beginAction("write-flash");
                console.progressRange(0, 100);
                console.progressPosition(i % 100);
                console.logLine("line " + std::to_string(i) + " of " + adapters[slot]);
                console.data("data " + std::to_string(i));
            }
            console.progressPosition(100);
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Called only after every thread has joined, so no adapter can write once the board has moved
    // the cursor below the progress lines.
    board.finish();

    const std::vector<std::string> rows = Screen(err.str());
    std::map<std::string, int> seen;
    // The row count stands for "no progress line seen yet". Since rows are visited from the top, a
    // log line found after the first progress line has a larger index and fails the check below.
    std::size_t firstStatus = rows.size();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const std::string& row = rows[i];
        if (row.empty()) {
            continue;
        }
        if (row.find("write-flash  [") != std::string::npos) {
            firstStatus = std::min(firstStatus, i);
            continue;
        }
        EXPECT_GT(firstStatus, i) << "a log line below the progress lines: " << row;
        // Counting by full text means a torn or mixed line shows up as a key of its own, and a
        // repeated one as a count above 1.
        ++seen[row];
    }
    for (std::size_t slot = 0; slot < adapters.size(); ++slot) {
        for (int i = 0; i < kLines; ++i) {
            const std::string line =
                "[" + adapters[slot] + "] line " + std::to_string(i) + " of " + adapters[slot];
            EXPECT_EQ(seen[line], 1) << line;
        }
    }
    // With 3 adapters and 200 lines there must be 600 different rows. The lookups above add
    // missing lines with a count of 0, so this check is there for the surplus: any garbled row
    // makes it more than 600.
    EXPECT_EQ(seen.size(), adapters.size() * kLines) << "nothing but whole log lines above the progress";
    // The progress lines stand last, one per adapter, in the order of the adapters.
    ASSERT_GE(rows.size(), 4U);
    // Three progress lines and the empty row after them make four; the size check above keeps the
    // subtraction from wrapping.
    ASSERT_EQ(firstStatus, rows.size() - 4) << err.str().substr(err.str().size() - 400);
    for (std::size_t slot = 0; slot < adapters.size(); ++slot) {
        EXPECT_TRUE(rows[firstStatus + slot].starts_with("[" + adapters[slot] + "] write-flash  ["))
            << rows[firstStatus + slot];
    }
    EXPECT_TRUE(rows.back().empty()) << "finish leaves the cursor below the progress lines";

    // Standard output: data lines whole and tagged, in any order between the adapters.
    const std::vector<std::string> data = CliHarness::Lines(out);
    EXPECT_EQ(data.size(), adapters.size() * kLines);
    for (const std::string& line : data) {
        EXPECT_TRUE(line.starts_with("[001:001] data ") || line.starts_with("[001:002] data ") ||
                    line.starts_with("[SN-3] data "))
            << line;
    }
}

TEST(CliGangOutput, ALineBufferHandsOverOnlyWholeLines) {
    std::vector<std::string> lines;
    {
        // The callback gets a view, so each line is copied into a string to be compared later.
        cli::LineBuffer buffer([&](std::string_view line) { lines.emplace_back(line); });
        std::ostream stream(&buffer);
        stream << "one" << ' ' << 1 << '\n' << "two\nthree";
        stream.flush();
        // Even an explicit flush must not release "three", as its line feed has not come yet.
        // Otherwise half lines of several adapters could mix.
        EXPECT_EQ(lines, (std::vector<std::string>{"one 1", "two"}));
        stream << " and more\n\n";
    }
    // The held part is joined with the text that follows it, and the second line feed in a row
    // yields an empty line instead of being dropped.
    EXPECT_EQ(lines, (std::vector<std::string>{"one 1", "two", "three and more", ""}));
}

} // namespace
} // namespace strizh::clitest
