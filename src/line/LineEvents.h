#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

// What a production line tells its front end as it works: the console of strizh-cli, the
// production window. The line calls these from its own threads, one thread per adapter: the
// events of one adapter come in order from one thread, those of several adapters at the same
// time. An implementation shared by adapters locks what they share, and a window hands each event
// over to its own thread before it touches a widget. The calls must return soon: the adapter waits.
namespace strizh::line {

// What the adapter waits for between chips.
enum class SocketWait { Chip, Removal };

// A job's lot: its good chips so far, of every station with a database, and its size.
struct LotProgress {
    long good = 0;
    long size = 0;
};

struct ChipResult {
    int number = 0; // the chip's place in this adapter's run, from 1
    bool passed = false;
    std::optional<std::uint64_t> serial; // the number the chip kept; none when it failed
    std::string records;                 // "erase=ok;write-flash=ok;verify-flash=ok"
    std::string
        failedAction; // the option name of the first action that failed ("verify-flash"); empty when passed
    std::string cause; // "другая микросхема", "нет ответа": a chip refused as no chip of the job; else empty
    std::optional<std::chrono::microseconds> chipTime; // on a simulated adapter: its time on silicon
    int passedSoFar = 0;                               // this adapter's counters with this chip
    int failedSoFar = 0;
    std::optional<LotProgress> lot{}; // with this chip; none without a lot
};

struct LineSummary {
    int passed = 0;
    int failed = 0;
    std::optional<std::chrono::microseconds> chipTime; // on a simulated adapter: the chips' time on silicon
    std::optional<LotProgress> lot{};                  // as the line ended; none without a lot
    bool lotComplete = false; // the lot has all its good chips ("Партия завершена", not a stop)
};

class LineEvents {
  public:
    virtual ~LineEvents() = default;

    // The adapter polls for a chip to be inserted, or for the last one to be taken out.
    virtual void waiting(SocketWait what) = 0;
    // A chip is in the socket and its first action begins.
    virtual void chipStarted(int number) = 0;
    // An action of the chip's pass begins: its option name, "write-flash".
    virtual void actionStarted(const std::string& action) { (void)action; }
    // How far the running action is, 0 to 100; called only when the figure changes.
    virtual void actionProgress(int percent) { (void)percent; }
    // The chip's fate, after its journal line and its record are kept.
    virtual void chipFinished(const ChipResult& result) = 0;
    // What the operator must know and act on, in a Russian line: no answer from the adapter, a
    // journal line or a serial number that could not be kept, no number left to give.
    virtual void trouble(const std::string& text) = 0;
    // The production database answered or went away; `spooled` chip records wait in its spool.
    virtual void databaseState(bool online, int spooled) {
        (void)online;
        (void)spooled;
    }
    // The adapter stopped answering in a gang: its work is over, the others go on.
    virtual void droppedOut() = 0;
    // The adapter's line has ended: its counters.
    virtual void lineFinished(const LineSummary& summary) = 0;
};

} // namespace strizh::line
