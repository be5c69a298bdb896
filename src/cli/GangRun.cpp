/*
 * Runs the planned actions on several adapters in parallel and sums up the results. The caller's
 * thread scans the bus, resolves the requested adapters, then connects them and selects the chip
 * on them one after another. Stations that became ready get a thread each, which runs the chips
 * and stores the outcome in its own station. The threads meet in the output board and in the
 * run-wide shared state passed to them. After all of them are joined, the caller's thread
 * disconnects the adapters, prints the totals and picks the exit code.
 */
#include "cli/GangRun.h"

#include "cli/ConsoleLineEvents.h"
#include "cli/GangOutput.h"
#include "link/AdapterList.h"
#include "link/Connection.h"
#include "operations/ChipSelection.h"

#include <algorithm>
#include <memory>
#include <thread>

namespace strizh::cli {
namespace {

// One adapter of the gang with everything its thread uses; nothing in it is shared.
struct Station {
    // The order of the members matters here: console is built from streams, then log, progress and
    // prompt from console, and link from log.
    Station(const link::ListedAdapter& listed, link::UsbApi& usb, GangBoard& board, std::size_t slot,
            const ConsoleSettings& settings, const SteadyNow& now)
        : adapter(listed), streams(board, slot),
          console(streams.out(), streams.err(), Tagged(settings, listed.identity, board, streams), now),
          log(console), progress(console), prompt(console), link(usb, log) {
        role.adapter = listed.identity;
        role.gang = true;
    }

    // Static, so it cannot touch members that are not built yet; streams is passed in explicitly.
    // The status callback it stores points back to that object, which is why a station must not
    // move.
    static ConsoleSettings Tagged(ConsoleSettings settings, const std::string& identity, const GangBoard& board,
                                  AdapterStreams& streams) {
        settings.adapter = identity;
        settings.errIsTerminal = false;
        if (board.terminal()) {
            settings.status = streams.status();
        }
        return settings;
    }

    // Refers into the scan result, so that vector must outlive the stations and must not be
    // changed while they exist.
    const link::ListedAdapter& adapter;
    AdapterStreams streams;
    Console console;
    ConsoleLog log;
    ConsoleProgress progress;
    ConsolePrompt prompt;
    link::AdapterLink link;
    LineRole role;
    bool ready = false;
    LineOutcome outcome;
    // Empty when the adapter has no simulated clock, and then no chip time is reported for it.
    std::optional<std::chrono::microseconds> chipStarted; // a simulated adapter's clock at the start

    // What its work would have taken on silicon: its chips in production mode, else all of it.
    [[nodiscard]] std::optional<std::chrono::microseconds> chipTime(bool repeat) const {
        if (!chipStarted) {
            return std::nullopt;
        }
        // In repeat mode the time comes from the outcome, or zero if it holds none. Otherwise it
        // is the clock now minus the clock at the start: 2 s at the start and 9 s now give 7 s.
        return repeat ? outcome.chipTime.value_or(std::chrono::microseconds(0)) : *console.chipTime() - *chipStarted;
    }
};

std::string Identities(const std::vector<link::ListedAdapter>& adapters) {
    std::string text;
    for (std::size_t i = 0; i < adapters.size(); ++i) {
        // Numbers count from 1, so the first adapter is listed as 1 although its index is 0.
        text += (i == 0 ? "" : ", ") + std::to_string(i + 1) + " " + adapters[i].identity;
    }
    return text.empty() ? "ни одного" : text;
}

// Connects the adapter and chooses the chip on it, on the caller's thread; true when it can work.
bool Prepare(Station& station, const CliPlan& plan) {
    Console& console = station.console;
    console.beginAction("connect");
    const link::ConnectResult connection = link::ConnectListedAdapter(station.link, station.prompt, station.adapter);
    const bool connected = connection.outcome == link::ConnectOutcome::Connected;
    console.endAction(connected, {}, connected ? std::string_view() : "программатор не открывается");
    if (!connected) {
        return false;
    }
    console.beginAction("select-chip", JsonLine().add("chip", plan.chip->listText));
    const bool selected = operations::SelectChipOnAdapter(station.link, *plan.chip, plan.clocks).succeeded();
    console.endAction(selected, {}, "частоты и режим ядра не установлены");
    return selected;
}

} // namespace

int RunGang(const CliPlan& plan, const InputImages& inputs, const RunShared& shared, link::UsbApi& usb,
            Console& console, const CliEnvironment& environment) {
    // The one scan of the run: libusb-0.1 rebuilds its lists in it, which no thread may be using.
    const std::vector<link::ListedAdapter> listed = link::ListAdapters(usb);
    // Holds indices into listed, without repeats, in the order named on the command line or in
    // scan order when none was named.
    std::vector<std::size_t> chosen;
    bool someMissing = false;
    if (plan.adapters.empty()) {
        for (std::size_t i = 0; i < listed.size(); ++i) {
            chosen.push_back(i);
        }
    }
    for (const std::string& text : plan.adapters) {
        const std::optional<std::size_t> found = link::FindListedAdapter(listed, text);
        if (!found) {
            console.error("адаптер «" + text + "» не найден; есть: " + Identities(listed));
            // A missing adapter does not stop the others, but it makes the final exit code a
            // failure even if all their chips pass.
            someMissing = true;
            continue;
        }
        // Compares the resolved index, not the text, so naming one adapter by its number and again
        // by its identity is caught as well. Two stations on one device would drive the same link
        // from two threads.
        if (std::find(chosen.begin(), chosen.end(), *found) != chosen.end()) {
            console.error("адаптер " + listed[*found].identity + " назван в --adapter дважды");
            return kExitUsage;
        }
        chosen.push_back(*found);
    }
    if (chosen.empty()) {
        console.error(listed.empty() ? "адаптеры 03EB:2050 не найдены" : "ни один из названных адаптеров не найден");
        return kExitNoAdapter;
    }

    std::vector<std::string> identities;
    for (const std::size_t index : chosen) {
        identities.push_back(listed[index].identity);
    }
    // From here on a slot means the same adapter in identities, in the board and in stations. The
    // board is declared before the stations because their streams may still write to it while they
    // are destroyed.
    GangBoard board(*environment.out, *environment.err, environment.errIsTerminal && !plan.json, identities);
    const ConsoleSettings settings{.quiet = plan.quiet, .json = plan.json};
    const SteadyNow now = environment.now ? environment.now : [] { return std::chrono::steady_clock::now(); };
    std::vector<std::unique_ptr<Station>> stations;
    for (std::size_t slot = 0; slot < chosen.size(); ++slot) {
        // Allocated one by one so that the addresses held by callbacks and threads stay valid as
        // the vector grows.
        stations.push_back(std::make_unique<Station>(listed[chosen[slot]], usb, board, slot, settings, now));
        Station& station = *stations.back();
        // The clock has to be set before its first reading, and that reading comes before
        // Prepare(), so outside repeat mode the time spent connecting counts too.
        station.console.setChipClock(ChipClockOf(environment, station.adapter.identity));
        station.chipStarted = station.console.chipTime();
        station.ready = Prepare(station, plan);
    }
    const bool anyReady =
        std::any_of(stations.begin(), stations.end(), [](const auto& station) { return station->ready; });
    if (anyReady) {
        // Installed after the adapters are connected and before the threads start, and just for
        // repeat mode.
        if (plan.repeat && environment.catchInterrupt) {
            environment.catchInterrupt();
        }
        std::vector<std::thread> threads;
        for (const auto& station : stations) {
            if (station->ready) {
                // A reference made anew in each pass, so each thread captures its own station and
                // not the loop variable. What the lambda captures by reference stays alive because
                // the threads are joined below.
                Station& own = *station;
                threads.emplace_back([&plan, &inputs, &shared, &environment, &own] {
                    ConsoleLineEvents events(own.console);
                    own.outcome = RunChips(plan, inputs, shared, own.role, own.link, own.console, events,
                                           own.progress, environment);
                });
            }
        }
        // The join makes the outcomes readable without a lock and guarantees that no thread still
        // uses a link when it is disconnected.
        for (std::thread& thread : threads) {
            thread.join();
        }
    }
    // Comes after the join, since a status from a running thread would draw the progress lines
    // again below the summary.
    board.finish();

    int passed = 0;
    int failed = 0;
    bool trouble = someMissing;
    std::optional<std::chrono::microseconds> longest; // the adapters work side by side
    JsonLine summary;
    for (const auto& station : stations) {
        link::DisconnectAdapter(station->link);
        const LineOutcome& outcome = station->outcome;
        passed += outcome.passed;
        failed += outcome.failed;
        std::string line = "Адаптер " + station->adapter.identity + ": успешно " + std::to_string(outcome.passed) +
                           ", с ошибками " + std::to_string(outcome.failed);
        if (!station->ready) {
            line += ", не подключился";
        } else if (outcome.droppedOut) {
            line += ", выбыл: не отвечает";
        } else if (outcome.recordLost) {
            line += ", остановлен: запись не сохранена";
        }
        // Any single problem on any station is enough, and once set it stays set for the rest of
        // the loop.
        trouble = trouble || !station->ready || outcome.droppedOut || outcome.recordLost || outcome.failed > 0;
        console.notice(line);
        JsonLine adapterSummary;
        adapterSummary.add("event", "adapter-summary")
            .add("adapter", station->adapter.identity)
            .add("passed", outcome.passed)
            .add("failed", outcome.failed)
            .add("connected", station->ready)
            .add("droppedOut", outcome.droppedOut);
        if (const auto chipTime = station->chipTime(plan.repeat)) {
            adapterSummary.add("chipMs", WholeMs(*chipTime));
            // The largest value, not the sum: 4 s and 6 s side by side give 6 s.
            longest = std::max(longest.value_or(std::chrono::microseconds(0)), *chipTime);
        }
        console.event(adapterSummary);
    }
    std::string total = "Всего: успешно " + std::to_string(passed) + ", с ошибками " + std::to_string(failed);
    if (longest) {
        total += "; на настоящих адаптерах это заняло бы " + SecondsText(*longest);
    }
    console.notice(total);
    summary.add("event", "summary")
        .add("passed", passed)
        .add("failed", failed)
        .add("adapters", static_cast<int>(stations.size()));
    if (longest) {
        summary.add("chipMs", WholeMs(*longest));
    }
    console.event(summary);
    // Tested before trouble, because stations that are not ready also set trouble and would turn
    // this exit code into a plain failure.
    if (!anyReady) {
        return kExitNoAdapter;
    }
    return trouble ? kExitFailed : kExitOk;
}

} // namespace strizh::cli
