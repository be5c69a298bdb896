#pragma once

#include "line/LineEvents.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

// What the production window knows of its station: the line's events as they arrive, folded into
// one state per adapter and the station's counters. Plain data, no widgets, one thread (the window's).
namespace strizh::app {

using StationClock = std::chrono::steady_clock;
// The window's clock. The line's threads stamp their events with it, so it is called from any thread.
using StationNow = std::function<StationClock::time_point()>;

// The line's event calls, as values that cross to the window's thread.
namespace station {
struct Waiting {
    line::SocketWait what = line::SocketWait::Chip;
};
struct ChipStarted {
    int number = 0;
};
struct ActionStarted {
    std::string action;
};
struct ActionProgress {
    int percent = 0;
};
struct Trouble {
    std::string text;
};
struct DatabaseState {
    bool online = false;
    int spooled = 0;
};
struct DroppedOut {};
// The station's run returned on its worker: every adapter's line has ended.
struct RunEnded {
    int exitCode = 0;
    std::string error; // what the run threw, if it threw
    std::string refusal; // why it was refused before its first chip, if it was
};
} // namespace station

using StationEventBody =
    std::variant<station::Waiting, station::ChipStarted, station::ActionStarted, station::ActionProgress,
                 line::ChipResult, station::Trouble, station::DatabaseState, station::DroppedOut,
                 line::LineSummary, station::RunEnded>;

struct StationEvent {
    std::size_t adapter = 0; // the tile it belongs to; unused by RunEnded
    StationClock::time_point at;
    StationEventBody body;
};

// One adapter as its tile shows it.
struct TileState {
    struct Outcome {
        bool passed = false;
        std::string failedAction; // the option name, "verify-flash"
        std::string cause;        // shown instead of the action when the line names one
        friend bool operator==(const Outcome&, const Outcome&) = default;
    };
    bool running = false; // a chip is in the socket and its actions run
    int percent = 0;      // of the running action
    std::string action;   // the running action's option name
    std::optional<line::SocketWait> waiting;
    std::optional<Outcome> outcome;                     // the last chip's, until the next chip starts
    std::optional<std::uint64_t> serial;                // the last chip's number; none when it kept none
    std::optional<StationClock::duration> lastChipTime; // chip start to chip result
    StationClock::time_point chipStart;
    std::string trouble; // the last one, until another replaces it (or the database is back)
    // What this adapter's line last told of the database; none without one.
    std::optional<station::DatabaseState> database;
    int passed = 0; // this socket's chips
    int failed = 0;
    bool dropped = false;
    bool finished = false; // the adapter's line has ended
    bool lotFinished = false; // ... because the lot had all its good chips, not by a stop
};

class StationBoard {
  public:
    StationBoard(std::size_t adapters, StationClock::time_point runStart);

    // Events of an adapter the board does not have are ignored.
    void apply(const StationEvent& event);

    [[nodiscard]] std::size_t size() const { return tiles_.size(); }
    [[nodiscard]] const TileState& tile(std::size_t adapter) const { return tiles_.at(adapter); }
    [[nodiscard]] int passed() const { return passed_; }
    [[nodiscard]] int failed() const { return failed_; }
    // None until the line tells the database's state (a job without a database never does).
    [[nodiscard]] const std::optional<station::DatabaseState>& database() const { return database_; }
    // The failed chips by what failed them, in the order each reason first came.
    [[nodiscard]] const std::vector<std::pair<TileState::Outcome, int>>& failures() const { return failures_; }
    [[nodiscard]] bool ended() const { return endedAt_.has_value(); }
    [[nodiscard]] std::optional<int> exitCode() const { return exitCode_; }
    [[nodiscard]] const std::string& runError() const { return runError_; }
    [[nodiscard]] const std::string& refusal() const { return refusal_; }
    // The job's lot: as the station opened, then as the latest chip told it; none without a lot.
    [[nodiscard]] const std::optional<line::LotProgress>& lot() const { return lot_; }
    void setLot(const std::optional<line::LotProgress>& lot) { lot_ = lot; }
    // A line ended because the lot had all its good chips: the run ended as planned, not stopped.
    [[nodiscard]] bool lotReached() const { return lotReached_; }
    // Chips finished per hour of the run so far (to its end once it ended); none before the first.
    [[nodiscard]] std::optional<double> chipsPerHour(StationClock::time_point now) const;

  private:
    void countFailure(const TileState::Outcome& outcome);
    void takeLot(const std::optional<line::LotProgress>& lot);

    std::vector<TileState> tiles_;
    StationClock::time_point runStart_;
    std::optional<StationClock::time_point> endedAt_;
    std::optional<int> exitCode_;
    std::string runError_;
    std::string refusal_;
    int passed_ = 0;
    int failed_ = 0;
    std::optional<station::DatabaseState> database_;
    std::vector<std::pair<TileState::Outcome, int>> failures_;
    std::optional<line::LotProgress> lot_;
    bool lotReached_ = false;
};

// The start of the line's words for a record the database did not take: such a trouble stays on a
// tile only while the database is away.
inline constexpr std::string_view kDatabaseAwayTrouble = "база данных недоступна";

} // namespace strizh::app
