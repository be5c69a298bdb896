// The ISP clock search (operations::SearchIspClock) over a fixed population of seeded simulated
// chips, against the reference clock of each: the fastest list clock the chip follows exactly
// (r < 1) at its slowest frequency (internal RC: nominal less 3 %; CLK or a board: its frequency).
// Every chip is then written whole with verify at the chosen clock; three lines of 100 chips run
// on one search each. Prints the figures of bench/RESULTS.md, all on the virtual clock.
// Run: build/bench/strizh_isp_auto_population [chips]
#include "../QuietSinks.h"
#include "chips/ChipModel.h"
#include "images/MemoryImage.h"
#include "link/AdapterLink.h"
#include "link/ClockCodes.h"
#include "link/Connection.h"
#include "link/Transactions.h"
#include "operations/FlashOperations.h"
#include "operations/IspClockSearch.h"
#include "report/OperatorLog.h"
#include "report/ProgressSink.h"
#include "report/Prompt.h"
#include "sim/IspRule.h"
#include "sim/VirtualBus.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

using namespace strizh;
using std::chrono::microseconds;

using Quiet = bench::QuietSinks;

constexpr std::array<int, 5> kAvrChips = {0, 1, 2, 3, 4}; // ЛМ101 .. ЛМ102
// Fastest first and in the order of link::kIspClockItems: positions here are compared with the
// search's ispIndex and used to look up the texts of that list.
constexpr std::array<std::uint32_t, 7> kIspHz = {2'000'000, 1'000'000, 500'000, 250'000,
                                                 125'000,   62'500,    5'000};
// The CLK output frequencies by CLK index. SlowestChipHz reads the first as the fastest CLK and
// the last, at index 5, as the low-frequency crystal.
constexpr std::array<std::uint32_t, 6> kClkHz = {4'000'000, 2'000'000, 1'000'000, 500'000, 250'000, 32'768};
constexpr std::array<std::uint32_t, 15> kBoardHz = {
    1'000'000,  1'843'200,  2'000'000,  3'686'400,  4'000'000,  6'000'000,  7'372'800, 8'000'000,
    10'000'000, 11'059'200, 12'000'000, 14'745'600, 16'000'000, 18'432'000, 20'000'000};
// Clock selects for a chip that is clocked through XTAL1. Values 1 to 4 and 9 are left out because
// Draw uses them for the internal RC and the low-frequency crystal.
constexpr std::array<std::uint8_t, 9> kXtalSelects = {0x0, 0x5, 0x6, 0x7, 0x8, 0xA, 0xC, 0xE, 0xF};

// Where the chip's clock comes from. The result table is a map keyed by this type, so its rows
// come out in the order of these values.
enum class Where { InternalRc, SocketClkAuto, SocketFixedClk, WatchCrystal, Board };
const char* WhereText(Where where) {
    switch (where) {
    case Where::InternalRc:
        return "internal RC ±3 %";
    case Where::SocketClkAuto:
        return "XTAL1 in the socket, --clk auto";
    case Where::SocketFixedClk:
        return "XTAL1 in the socket, CLK as given";
    case Where::WatchCrystal:
        return "low-frequency crystal, --clk auto";
    case Where::Board:
        return "XTAL1 on a board with its own clock";
    }
    return "?";
}

// One chip of the population and its surroundings. deviation is a fraction (0.03 is 3 %) and is
// drawn just for the internal RC; boardHz is set just for a board. select goes into the low four
// bits of the chip's low configuration byte. main fills this with designated initializers, which
// must follow the order of the fields.
struct DrawnChip {
    int chipIndex = 1;
    Where where = Where::InternalRc;
    std::uint8_t select = 1;
    double deviation = 0;
    std::uint32_t boardHz = 0;
    int clkIndex = 2; // the CLK item before the search (1 MHz)
    std::uint64_t seed = 1;
};

// Takes each random choice from the one dice sequence, so adding, removing or reordering a dice
// call changes the chips drawn after it and the printed figures with them.
DrawnChip Draw(sim::SimRandom& dice, int n) {
    DrawnChip drawn;
    drawn.seed = 1000 + static_cast<std::uint64_t>(n);
    drawn.chipIndex = kAvrChips[static_cast<std::size_t>(dice.below(static_cast<int>(kAvrChips.size())))];
    // The limits below split 100 values into 40 for the internal RC, 15 for CLK auto, 10 for a
    // fixed CLK, 5 for the low-frequency crystal and 30 for a board.
    const int kind = dice.below(100);
    if (kind < 40) {
        drawn.where = Where::InternalRc;
        drawn.select = static_cast<std::uint8_t>(1 + dice.below(4));
        // Stretches 0..1 to -1..1 and scales it to ±3 %: a draw of 0.25 becomes -0.5, then -0.015.
        drawn.deviation = (dice.uniform() * 2 - 1) * 0.03;
    } else if (kind < 55) {
        drawn.where = Where::SocketClkAuto;
        drawn.select =
            kXtalSelects[static_cast<std::size_t>(dice.below(static_cast<int>(kXtalSelects.size())))];
    } else if (kind < 65) {
        drawn.where = Where::SocketFixedClk;
        drawn.select =
            kXtalSelects[static_cast<std::size_t>(dice.below(static_cast<int>(kXtalSelects.size())))];
        drawn.clkIndex = dice.below(5); // 4 MHz .. 250 kHz
    } else if (kind < 70) {
        drawn.where = Where::WatchCrystal;
        drawn.select = 0x9;
    } else {
        drawn.where = Where::Board;
        drawn.select =
            kXtalSelects[static_cast<std::size_t>(dice.below(static_cast<int>(kXtalSelects.size())))];
        drawn.boardHz = kBoardHz[static_cast<std::size_t>(dice.below(static_cast<int>(kBoardHz.size())))];
    }
    return drawn;
}

// The frequency the reference is judged at. For the internal RC it is the bottom of the tolerance,
// not the chip's own drawn deviation, so a search that profits from a fast chip shows up as faster
// than the reference.
double SlowestChipHz(const DrawnChip& drawn) {
    switch (drawn.where) {
    case Where::InternalRc:
        // select must be at least 1 here. Select 4 gives 1 MHz shifted left by 3, which is 8 MHz,
        // and 7.76 MHz after the 3 % is taken off.
        return static_cast<double>(1'000'000U << (drawn.select - 1)) * 0.97;
    case Where::SocketClkAuto:
        // The search may change CLK in this case, so the reference assumes the fastest one, 4 MHz.
        return kClkHz[0];
    case Where::SocketFixedClk:
        // The result is dereferenced without a test, so clkIndex must name an item that has a
        // frequency; Draw keeps it within 0 to 4.
        return *sim::TargetClockHz(link::TargetClockCode(drawn.clkIndex));
    case Where::WatchCrystal:
        return kClkHz[5];
    case Where::Board:
        return drawn.boardHz;
    }
    return 0;
}

// The fastest list item the simulator's rule judges exact at `chipHz`.
int ReferenceIndex(double chipHz) {
    // The list runs from fast to slow, so the first exact item is the fastest one. The result is
    // -1 when no item is exact.
    for (std::size_t i = 0; i < kIspHz.size(); ++i) {
        if (sim::JudgeIsp(chips::ChipFamily::Avr, kIspHz[i], chipHz).link == sim::IspLink::Exact) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A bus with one adapter and its chip, connected, the core mode and starting clocks sent.
struct Bench {
    explicit Bench(std::uint64_t seed) : adapter(bus.attachAdapter()) {
        // The figures here come from the virtual clock alone, so no transcript is kept.
        bus.setRecording(false);
        adapter.setSeed(seed);
    }
    void insert(const DrawnChip& drawn) {
        sim::SimChip& chip = adapter.insertChip(drawn.chipIndex);
        // Replaces the clock select and keeps the upper four bits: 0xE1 with select 4 becomes
        // 0xE4.
        chip.setConfigByte(
            sim::ConfigByte::Low,
            static_cast<std::uint8_t>((chip.configByte(sim::ConfigByte::Low) & 0xF0) | drawn.select));
        chip.setRcDeviation(drawn.deviation);
        if (drawn.where == Where::Board) {
            adapter.putOnBoard(drawn.boardHz);
        } else {
            adapter.putInSocket();
        }
    }
    // Called once the chip is inserted. The two clocks sent here are the same ones that search()
    // names as its start, so a change to one needs the same change in the other.
    void connect(const DrawnChip& drawn) {
        link::ConnectAdapter(link, quiet, false);
        link::SetCoreMode(link, chips::chipAt(drawn.chipIndex).family);
        link::SetTargetClock(link, link::TargetClockCode(drawn.clkIndex));
        link::SetIspClock(link, link::IspClockCode(link::kDefaultIspClockIndex));
    }
    operations::IspSearchResult search(const DrawnChip& drawn) {
        // CLK stays as given just for SocketFixedClk; in the other cases the search is free to
        // change it.
        const bool clkAuto = drawn.where != Where::SocketFixedClk;
        // boardClockHz stays empty even for a chip on a board, so the search has to manage without
        // being told that frequency.
        return operations::SearchIspClock(
            link, chips::chipAt(drawn.chipIndex),
            {.start = {link::kDefaultIspClockIndex, drawn.clkIndex}, .mayChangeClk = clkAuto, .boardClockHz = {}});
    }
    // The whole Flash written with verify at the clocks running; true when it matched.
    bool writeWithVerify(int chipIndex, std::uint8_t fill) {
        // fill shifts the whole pattern, so chips written one after another can get different
        // contents. With fill 1, address 300 gives 2100 + 1 + 1 = 2102, stored as 54.
        const chips::ChipModel& chip = chips::chipAt(chipIndex);
        images::MemoryImage flash;
        images::MemoryImage eeprom;
        for (int address = 0; address < chip.flashBytes; ++address) {
            flash.putByte(static_cast<std::uint32_t>(address),
                          static_cast<std::uint8_t>(address * 7 + address / 256 + fill));
        }
        images::SetExtent(flash, chip.flashBytes);
        flash.setEmpty(false);
        const operations::FlashWriteSwitches switches{
            .eraseFirst = true, .verifyAfter = true, .imageWindowVisible = true};
        const operations::OperationResult result =
            operations::WriteFlash(link, chip, flash, eeprom, switches, quiet, {quiet, quiet, quiet});
        // False also when the write ended before a verify, so a refused chip counts as a failure.
        return result.verify.has_value() && result.matched.value_or(false);
    }

    // The order of these members matters: adapter is a reference obtained from bus, and link is
    // built from bus and quiet, so both must be constructed before it.
    sim::VirtualBus bus;
    sim::SimAdapter& adapter;
    Quiet quiet;
    link::AdapterLink link{bus, quiet};
};

std::string Seconds(microseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f с", std::chrono::duration<double>(time).count());
    return text;
}

// Each chip adds to exactly one of equal, slower, faster and notFound, so these sum to chips.
// writeFailures is counted apart from them.
struct Tally {
    int chips = 0;
    int equal = 0;
    int slower = 0;
    int faster = 0; // never wanted
    int notFound = 0;
    int writeFailures = 0;
    microseconds longest{0};
    microseconds total{0};
};

void Population(int count) {
    // The seed is fixed, so a run with a smaller count sees the first chips of the same
    // population.
    sim::SimRandom dice(20261216);
    std::map<Where, Tally> byWhere;
    Tally all;
    // Position 5 in kIspHz is 62.5 kHz and position 6 is 5 kHz, hence the split at 5 below.
    microseconds longestFast{0}; // reference 62.5 kHz or faster
    microseconds longestSlow{0}; // reference 5 kHz
    std::map<std::string, int> slowerCases;
    for (int n = 0; n < count; ++n) {
        const DrawnChip drawn = Draw(dice, n);
        // A new bench for each chip, so clocks left by the previous search cannot help or hinder
        // this one.
        Bench bench(drawn.seed);
        bench.insert(drawn);
        bench.connect(drawn);
        const int reference = ReferenceIndex(SlowestChipHz(drawn));
        // Read after connecting, so the time covers the search alone.
        const microseconds started = bench.adapter.clock().now();
        const operations::IspSearchResult found = bench.search(drawn);
        const microseconds took = bench.adapter.clock().now() - started;
        // Updates the row of this clock source and the total row in one pass; the map creates a
        // row when its source is first drawn.
        for (Tally* tally : {&byWhere[drawn.where], &all}) {
            ++tally->chips;
            tally->total += took;
            tally->longest = std::max(tally->longest, took);
            // Not found is tested first, since an index means something only after a successful
            // search. A higher index is a slower clock: 3 (250 kHz) against a reference of 2 (500
            // kHz) counts as slower.
            if (!found.found()) {
                ++tally->notFound;
            } else if (found.ispIndex == reference) {
                ++tally->equal;
            } else if (found.ispIndex > reference) {
                ++tally->slower;
            } else {
                ++tally->faster;
            }
        }
        if (found.found() && found.ispIndex > reference) {
            // Chips with the same source, chosen clock and reference share one text, so each pair
            // is printed once with its number.
            ++slowerCases[std::string(WhereText(drawn.where)) + ", " +
                          std::string(link::kIspClockItems[static_cast<std::size_t>(found.ispIndex)].text) +
                          " for " +
                          std::string(link::kIspClockItems[static_cast<std::size_t>(reference)].text)];
        }
        (reference <= 5 ? longestFast : longestSlow) =
            std::max(reference <= 5 ? longestFast : longestSlow, took);
        // A chip without a found clock is not written, so it appears under notFound and not among
        // the write failures.
        if (found.found() && !bench.writeWithVerify(drawn.chipIndex, static_cast<std::uint8_t>(n))) {
            ++byWhere[drawn.where].writeFailures;
            ++all.writeFailures;
        }
    }
    std::printf(
        "| population (%d chips) | chips | = reference | slower | faster | not found | write+verify failures "
        "| search, mean | search, longest |\n|---|---|---|---|---|---|---|---|---|\n",
        count);
    auto row = [](const char* name, const Tally& t) {
        // The max keeps the divisions valid for an empty tally, which the total row is when count
        // is 0.
        std::printf("| %s | %d | %d (%.1f %%) | %d | %d | %d | %d | %s | %s |\n", name, t.chips, t.equal,
                    100.0 * t.equal / std::max(1, t.chips), t.slower, t.faster, t.notFound, t.writeFailures,
                    Seconds(t.total / std::max(1, t.chips)).c_str(), Seconds(t.longest).c_str());
    };
    for (const auto& [where, tally] : byWhere) {
        row(WhereText(where), tally);
    }
    row("all", all);
    std::printf("\nLongest search, reference 62,5кГц or faster: %s; reference 5кГц: %s\n",
                Seconds(longestFast).c_str(), Seconds(longestSlow).c_str());
    for (const auto& [text, number] : slowerCases) {
        std::printf("slower: %s: %d\n", text.c_str(), number);
    }
}

// One search on the line's first chip, then 99 more of the same population each checked and, when
// the check fails, searched again, each written whole with verify.
void Line(const char* name, DrawnChip drawn, std::uint64_t seed) {
    sim::SimRandom dice(seed);
    Bench bench(seed);
    bench.insert(drawn);
    bench.connect(drawn);
    // main leaves the deviation at 0, so an RC line is searched on an exactly nominal chip and the
    // later ones stray up to 3 % from it.
    operations::IspSearchResult found = bench.search(drawn);
    int failures = bench.writeWithVerify(drawn.chipIndex, 1) ? 0 : 1;
    int searches = 1;
    for (int n = 1; n < 100; ++n) {
        bench.adapter.removeChip();
        // Chips with another clock source have no deviation to redraw, so the rest of such a line
        // is alike.
        if (drawn.where == Where::InternalRc) {
            drawn.deviation = (dice.uniform() * 2 - 1) * 0.03;
        }
        bench.insert(drawn);
        // A new result replaces the old one for the chips that follow, and the table shows the
        // last one chosen.
        if (!operations::CheckIspClock(bench.link, chips::chipAt(drawn.chipIndex), found)) {
            found = bench.search(drawn);
            ++searches;
        }
        failures += bench.writeWithVerify(drawn.chipIndex, static_cast<std::uint8_t>(n)) ? 0 : 1;
    }
    std::printf("| %s | %s | %d | %d |\n", name,
                std::string(link::kIspClockItems[static_cast<std::size_t>(found.ispIndex)].text).c_str(),
                searches, failures);
}

// Times one whole write, with either a given ISP clock or a search before it. ispIndex is ignored
// when search is true. Both ways use the same chip, seed and nominal deviation, so the difference
// comes from the clocks and the search.
microseconds WriteTime(int chipIndex, int ispIndex, bool search) {
    DrawnChip drawn;
    drawn.chipIndex = chipIndex;
    drawn.select = 4; // 8 MHz
    Bench bench(7);
    bench.insert(drawn);
    bench.connect(drawn);
    // Connecting is left out of both times, while the search counts towards the time it has to win
    // back.
    const microseconds started = bench.adapter.clock().now();
    if (search) {
        (void)bench.search(drawn);
    } else {
        link::SetIspClock(bench.link, link::IspClockCode(ispIndex));
    }
    // The message lands in the printed output and the time is still returned, so a table row with
    // it above is not a valid comparison.
    if (!bench.writeWithVerify(chipIndex, 1)) {
        std::printf("write failed\n");
    }
    return bench.adapter.clock().now() - started;
}

} // namespace

int main(int argc, char** argv) {
    // atoi gives 0 for text that is not a number, which leaves the population empty.
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000;
    Population(count);
    std::printf("\n| line of 100 chips | chosen | searches | write+verify failures |\n|---|---|---|---|\n");
    Line("ATmega16, internal RC 8 MHz ±3 %", {.chipIndex = 1, .where = Where::InternalRc, .select = 4}, 11);
    Line("ATmega16, internal RC 1 MHz ±3 %", {.chipIndex = 1, .where = Where::InternalRc, .select = 1}, 12);
    // clkIndex keeps its default of 2, so the search starts from a CLK of 1 MHz.
    Line("ATmega8535, external clock in the socket, --clk auto",
         {.chipIndex = 2, .where = Where::SocketClkAuto, .select = 0}, 13);
    Line("ATmega128, board with 8 MHz crystal",
         {.chipIndex = 3, .where = Where::Board, .select = 0xF, .boardHz = 8'000'000}, 14);
    std::printf(
        "\n| chip at 8 MHz internal RC | 125кГц (default) | --isp auto (search + write at 1МГц) | gain |\n"
        "|---|---|---|---|\n");
    for (const int chipIndex : {1, 3}) {
        const microseconds slow = WriteTime(chipIndex, link::kDefaultIspClockIndex, false);
        // The 0 has no effect here, because the search picks the clock.
        const microseconds fast = WriteTime(chipIndex, 0, true);
        // The gain is the default time over the searched one: 60 s against 15 s would print 4.0.
        std::printf("| %s | %s | %s | %.1f× |\n", std::string(chips::chipAt(chipIndex).listText).c_str(),
                    Seconds(slow).c_str(), Seconds(fast).c_str(),
                    std::chrono::duration<double>(slow) / std::chrono::duration<double>(fast));
    }
    return 0;
}
