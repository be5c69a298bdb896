/*
 * Folds station events into one state per adapter tile plus totals for the whole station. The end
 * of the run is taken first; other events pick their tile by adapter index and are handled by
 * type. Chip results also feed the failure tally, and both they and line summaries update the lot.
 * A chip's start must be applied before its result, since the chip time is the difference between
 * the two stamps.
 */
#include "app/ProductionBoard.h"

namespace strizh::app {

namespace {

// Inherits the call operator of each lambda, so overload resolution picks the handler by the
// event's type.
template <typename... Handlers> struct Overloaded : Handlers... { using Handlers::operator()...; };
template <typename... Handlers> Overloaded(Handlers...) -> Overloaded<Handlers...>;

} // namespace

StationBoard::StationBoard(std::size_t adapters, StationClock::time_point runStart)
    : tiles_(adapters), runStart_(runStart) {}

void StationBoard::apply(const StationEvent& event) {
    // RunEnded belongs to no tile, so it is handled before the adapter index is looked at; its
    // empty handler below only completes the visit.
    if (const auto* ended = std::get_if<station::RunEnded>(&event.body)) {
        endedAt_ = event.at;
        exitCode_ = ended->exitCode;
        runError_ = ended->error;
        refusal_ = ended->refusal;
        return;
    }
    if (event.adapter >= tiles_.size()) {
        return;
    }
    TileState& tile = tiles_[event.adapter];
    std::visit(Overloaded{
                   [&](const station::Waiting& waiting) {
                       tile.running = false;
                       tile.waiting = waiting.what;
                   },
                   [&](const station::ChipStarted&) {
                       // A new chip replaces the last one's verdict.
                       tile.running = true;
                       tile.waiting.reset();
                       tile.outcome.reset();
                       tile.percent = 0;
                       tile.action.clear();
                       tile.chipStart = event.at;
                   },
                   [&](const station::ActionStarted& started) {
                       tile.action = started.action;
                       tile.percent = 0;
                   },
                   [&](const station::ActionProgress& progress) { tile.percent = progress.percent; },
                   [&](const line::ChipResult& result) {
                       tile.running = false;
                       tile.outcome = TileState::Outcome{result.passed, result.failedAction, result.cause};
                       tile.serial = result.serial;
                       tile.lastChipTime = event.at - tile.chipStart;
                       ++(result.passed ? passed_ : failed_);
                       ++(result.passed ? tile.passed : tile.failed);
                       if (!result.passed) {
                           countFailure(*tile.outcome);
                       }
                       takeLot(result.lot);
                   },
                   [&](const station::Trouble& trouble) { tile.trouble = trouble.text; },
                   [&](const station::DatabaseState& state) {
                       database_ = state;
                       tile.database = state;
                       // Being online again clears only a trouble with this prefix; one with
                       // another text stays on the tile.
                       if (state.online && tile.trouble.starts_with(kDatabaseAwayTrouble)) {
                           tile.trouble.clear();
                       }
                   },
                   [&](const station::DroppedOut&) {
                       tile.dropped = true;
                       tile.running = false;
                   },
                   [&](const line::LineSummary& summary) {
                       takeLot(summary.lot);
                       // Latched: a line that later ends without a complete lot does not take it
                       // back.
                       lotReached_ = lotReached_ || summary.lotComplete;
                       tile.lotFinished = summary.lotComplete;
                       tile.finished = true;
                       tile.running = false;
                       tile.waiting.reset();
                   },
                   [&](const station::RunEnded&) {},
               },
               event.body);
}

void StationBoard::takeLot(const std::optional<line::LotProgress>& lot) {
    // The adapters tell it in turn, each as it last counted: the highest count is the latest.
    if (lot && (!lot_ || lot->good >= lot_->good)) {
        lot_ = lot;
    }
}

void StationBoard::countFailure(const TileState::Outcome& outcome) {
    TileState::Outcome reason = outcome;
    reason.passed = false;
    // A linear search keeps the reasons in order of first appearance. Action and cause must both
    // match, so one action failing for two causes gives two entries.
    for (auto& [known, count] : failures_) {
        if (known == reason) {
            ++count;
            return;
        }
    }
    failures_.emplace_back(reason, 1);
}

std::optional<double> StationBoard::chipsPerHour(StationClock::time_point now) const {
    const int chips = passed_ + failed_;
    // Once the run has ended its end time replaces now, so the rate stops falling.
    const std::chrono::duration<double> elapsed = endedAt_.value_or(now) - runStart_;
    if (chips == 0 || elapsed.count() <= 0) {
        return std::nullopt;
    }
    // For example, 30 chips in 900 seconds give 30 * 3600 / 900 = 120 per hour.
    return chips * 3600.0 / elapsed.count();
}

} // namespace strizh::app
