/*
 * Drives a run on several adapters at once and reports it: each adapter gets its own console and
 * event receiver, and the outcome becomes summary lines, JSON events and an exit code. The
 * chosen() call has to come before output() or events(), since it creates the board and the
 * consoles those two look up by slot. An adapter's text passes through its own streams to the one
 * shared board. After the run the progress lines are released, and the totals go out through the
 * run's own console.
 */
#include "cli/GangConsole.h"

#include "cli/ConsoleLineEvents.h"
#include "cli/GangOutput.h"

#include <memory>
#include <optional>

namespace strizh::cli {
namespace {

// The console and the events of one adapter, on its own streams onto the board.
struct AdapterConsole {
    // Members are built in declaration order, and Tagged() already uses streams while console is
    // being built, so streams must stay declared before console, and console before events.
    AdapterConsole(GangBoard& board, std::size_t slot, const std::string& identity, ConsoleSettings settings,
                   const SteadyNow& now)
        : streams(board, slot), console(streams.out(), streams.err(), Tagged(settings, identity, board), now),
          events(console, /*sayLotEnd=*/false) {}

    // Works on its own copy of the settings. The terminal flag is cleared because this console
    // writes into a line buffer; on a terminal, progress goes through the status callback instead.
    // That callback keeps a pointer to streams, so the object must not move.
    ConsoleSettings Tagged(ConsoleSettings settings, const std::string& identity, const GangBoard& board) {
        settings.adapter = identity;
        settings.errIsTerminal = false;
        if (board.terminal()) {
            settings.status = streams.status();
        }
        return settings;
    }

    AdapterStreams streams;
    Console console;
    ConsoleLineEvents events;
};

class GangConsoles final : public line::GangFrontEnd {
  public:
    GangConsoles(const CliPlan& plan, const CliEnvironment& environment)
        : plan_(plan), environment_(environment) {}

    void chosen(const std::vector<std::string>& identities) override {
        // JSON mode turns the progress lines off even on a terminal. The slot of an adapter is its
        // index in identities, here and in adapters_.
        board_.emplace(*environment_.out, *environment_.err, environment_.errIsTerminal && !plan_.json,
                       identities);
        const ConsoleSettings settings{.quiet = plan_.quiet, .json = plan_.json};
        const SteadyNow now =
            environment_.now ? environment_.now : [] { return std::chrono::steady_clock::now(); };
        for (std::size_t slot = 0; slot < identities.size(); ++slot) {
            // Held by pointer so that growing the vector does not move a console whose streams and
            // callbacks point into it.
            adapters_.push_back(
                std::make_unique<AdapterConsole>(*board_, slot, identities[slot], settings, now));
        }
    }
    // An unknown slot, or a call before chosen(), makes at() throw std::out_of_range.
    line::LineOutput& output(std::size_t slot) override { return adapters_.at(slot)->console; }
    line::LineEvents& events(std::size_t slot) override { return adapters_.at(slot)->events; }

    // Leaves the progress lines where they stand; the summary goes below them.
    void finish() {
        if (board_) {
            board_->finish();
        }
    }

  private:
    const CliPlan& plan_;
    const CliEnvironment& environment_;
    // Must stay declared before adapters_: members are destroyed in reverse order, and a line
    // buffer may still hand its last unfinished line to the board while it is destroyed.
    std::optional<GangBoard> board_;
    std::vector<std::unique_ptr<AdapterConsole>> adapters_;
};

} // namespace

int RunGang(const CliPlan& plan, const line::InputImages& inputs, const line::OpenRecords& openRecords,
            link::UsbApi& usb, Console& console, const CliEnvironment& environment) {
    GangConsoles consoles(plan, environment);
    const line::GangOutcome gang =
        line::RunGang(plan, inputs, openRecords, usb, console, consoles, environment);
    // These outcomes, like an empty adapter list below, end the command without a summary.
    if (gang.namedTwice || gang.recordsRefused) {
        return kExitUsage;
    }
    if (gang.adapters.empty()) {
        return kExitNoAdapter;
    }
    // Has to come before the first notice, or the summary would start on the last progress line.
    consoles.finish();

    int passed = 0;
    int failed = 0;
    std::optional<std::chrono::microseconds> longest; // the adapters work side by side
    for (const line::GangAdapter& adapter : gang.adapters) {
        const line::LineOutcome& outcome = adapter.outcome;
        passed += outcome.passed;
        failed += outcome.failed;
        std::string text = "Адаптер " + adapter.identity + ": успешно " + std::to_string(outcome.passed) +
                           ", с ошибками " + std::to_string(outcome.failed);
        // The first matching reason is the one shown, so an adapter that never became ready is not
        // also reported as dropped out.
        if (!adapter.ready) {
            text += ", не подключился";
        } else if (outcome.droppedOut) {
            text += ", выбыл: не отвечает";
        } else if (outcome.poolExhausted) {
            text += ", остановлен: серийные номера пула исчерпаны";
        } else if (outcome.recordLost) {
            text += ", остановлен: запись не сохранена";
        }
        console.notice(text);
        JsonLine adapterSummary;
        adapterSummary.add("event", "adapter-summary")
            .add("adapter", adapter.identity)
            .add("passed", outcome.passed)
            .add("failed", outcome.failed)
            .add("connected", adapter.ready)
            .add("droppedOut", outcome.droppedOut);
        if (adapter.chipTime) {
            adapterSummary.add("chipMs", WholeMs(*adapter.chipTime));
            // Takes the maximum, not the sum: adapters that needed 3 s and 5 s side by side give 5
            // s.
            longest = std::max(longest.value_or(std::chrono::microseconds(0)), *adapter.chipTime);
        }
        console.event(adapterSummary);
    }
    std::string total = "Всего: успешно " + std::to_string(passed) + ", с ошибками " + std::to_string(failed);
    if (longest) {
        total += "; на настоящих адаптерах это заняло бы " + SecondsText(*longest);
    }
    console.notice(total);
    // The adapters share the lot: the one that ended last saw its final count.
    std::optional<line::LotProgress> lot;
    // Of the adapters that saw the lot complete, the highest good count wins: 99 and 100 give 100.
    // An equal count keeps the earlier one.
    for (const line::GangAdapter& adapter : gang.adapters) {
        const std::optional<line::LotProgress>& seen = adapter.outcome.lot;
        if (adapter.outcome.lotComplete && seen && (!lot || seen->good > lot->good)) {
            lot = seen;
        }
    }
    if (lot) {
        console.notice(LotEndText(*lot));
    }
    JsonLine summary;
    summary.add("event", "summary")
        .add("passed", passed)
        .add("failed", failed)
        .add("adapters", static_cast<int>(gang.adapters.size()));
    if (longest) {
        summary.add("chipMs", WholeMs(*longest));
    }
    console.event(summary);
    // Checked after the summary is out, so a run without a usable adapter still reports each one.
    if (!gang.anyReady()) {
        return kExitNoAdapter;
    }
    return gang.allWell() ? kExitOk : kExitFailed;
}

} // namespace strizh::cli
