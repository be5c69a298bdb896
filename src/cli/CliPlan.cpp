/*
 * Turns parsed command-line options into a checked plan for a run, one group of options at a time.
 * Each step copies what it accepts into the single plan inside the result and reports a refusal as
 * text; the first refusal ends the planning, so a caller must look at that text before it uses the
 * plan. Adapter options come first, then the chip, the simulator, the records and the actions,
 * since later steps read what earlier ones stored. Listing and diagnosis leave before the actions
 * are planned.
 */
#include "cli/CliPlan.h"

#include "cli/DiagnoseCommand.h"
#include "cli/NamesAndValues.h"
#include "line/PlanChecks.h"

namespace strizh::cli {

sim::SimulatedLineSettings SimulatedLineSettingsOf(const CliPlan& plan) {
    return {.chipIndex = plan.simulateChipIndex,
            .adapters = plan.simulateAdapters,
            .latency = std::chrono::milliseconds(plan.simulateLatencyMs),
            .faultyEvery = plan.simulateFaultyEvery,
            .eraseFailsEvery = plan.simulateEraseFailsEvery,
            .realTime = plan.simulateRealTime,
            .chips = plan.simulatedChips,
            .seed = plan.simulateSeed};
}

namespace {

// How the simulated chips come and whether their time is waited out: the options of the simulator
// that only the simulator takes.
bool PlanSimulatedClocks(const CliOptions& options, CliPlan& plan, std::string& error) {
    const bool given = options.simulateRealTime || !options.simulateConfig.empty() ||
                       !options.simulateBoardClock.empty();
    if (given && !options.simulate) {
        error = "--simulate-real-time, --simulate-config и --simulate-board-clock действуют только с --simulate";
        return false;
    }
    plan.simulateRealTime = options.simulateRealTime;
    // The configuration text is read according to the kind of chip, so simulateChipIndex must be
    // settled by now; PlanSimulatedChip does that before it calls here.
    const bool mcs51 = chips::chipAt(plan.simulateChipIndex).isMcs51();
    if (!options.simulateConfig.empty() &&
        !sim::ParseSimulatedConfig(options.simulateConfig, mcs51, plan.simulatedChips, error)) {
        // The parser leaves its reason in `error`; the option's name goes in front so that the
        // user sees which text was rejected.
        error = "--simulate-config " + error;
        return false;
    }
    if (!options.simulateBoardClock.empty() &&
        !sim::ParseBoardClock(options.simulateBoardClock, plan.simulatedChips, error)) {
        error = "--simulate-board-clock " + error;
        return false;
    }
    return true;
}

// The choice of adapters and the simulated bus, checked before anything else.
// The chip in the simulated socket when --simulate names one; false with `error` set when the
// name is no chip of the list.
bool PlanSimulatedChip(const CliOptions& options, CliPlan& plan, std::string& error) {
    if (options.simulate && !options.simulateChip.empty()) {
        const auto simulated = FindChip(options.simulateChip);
        if (!simulated) {
            error = "--simulate: неизвестная микросхема «" + options.simulateChip + "»";
            return false;
        }
        // Replaces the index BuildPlan took from the chip being programmed, so the simulated
        // socket may hold a different chip. When --simulate names none, the earlier index stays.
        plan.simulateChipIndex = *simulated;
    }
    // Runs without --simulate too, because that is where stray simulator options are refused.
    return PlanSimulatedClocks(options, plan, error);
}

std::string CheckAdapters(const CliOptions& options, CliPlan& plan) {
    if (options.simulateAdapters > 0 && !options.simulate) {
        return "--simulate-adapters действует только с --simulate";
    }
    // Zero stands for "not given" and becomes one adapter.
    plan.simulateAdapters = options.simulateAdapters > 0 ? options.simulateAdapters : 1;
    if (options.gang && !options.adapters.empty()) {
        return "либо --gang (все адаптеры), либо --adapter с их списком";
    }
    plan.adapters = options.adapters;
    // Two or more --adapter names make a gang just as --gang does; one name keeps the run on the
    // single-adapter path.
    plan.gang = options.gang || options.adapters.size() > 1;
    if (options.listAdapters) {
        if (!options.actions.empty()) {
            return "--list-adapters только перечисляет адаптеры: действия с ним не задаются";
        }
        if (options.gang || !options.adapters.empty() || options.repeat || !options.journal.empty() ||
            options.serial) {
            return "--list-adapters не сочетается с --gang, --adapter, --repeat, --journal и --serial";
        }
        plan.listAdapters = true;
    }
    return {};
}

} // namespace

PlanResult BuildPlan(const CliOptions& options) {
    PlanResult result;
    CliPlan& plan = result.plan;
    std::string& error = result.error;
    if (options.diagnose) {
        // Conflicts with --diagnose are looked for first, so their message wins over those of the
        // later checks.
        error = DiagnoseConflicts(options);
        if (!error.empty()) {
            return result;
        }
    }
    error = CheckAdapters(options, plan);
    if (!error.empty()) {
        return result;
    }
    if (plan.listAdapters && options.chip.empty()) {
        // Adapters only; a simulated socket holds the chip --simulate names, or the first of the list.
        plan.json = options.json;
        plan.quiet = options.quiet;
        plan.simulate = options.simulate;
        // The returned flag can be dropped here: `error` refers to result.error, so a refusal
        // already travels with the result.
        PlanSimulatedChip(options, plan, error);
        return result;
    }
    error = line::PlanChip(options, plan);
    if (!error.empty()) {
        return result;
    }
    plan.simulate = options.simulate;
    plan.simulateLatencyMs = options.simulateLatencyMs;
    plan.simulateFaultyEvery = options.simulateFaultyEvery;
    plan.simulateSeed = options.simulateSeed;
    plan.simulateEraseFailsEvery = options.simulateEraseFailsEvery;
    if (!options.simulate && (options.simulateLatencyMs > 0 || options.simulateFaultyEvery > 0 ||
                              options.simulateEraseFailsEvery > 0 || options.simulateSeed)) {
        error = "--simulate-latency, --simulate-faulty, --simulate-erase-fails и --simulate-seed действуют "
                "только с --simulate";
        return result;
    }
    // The simulated socket holds the planned chip by default. This has to follow PlanChip, since
    // plan.chip is dereferenced, and precede PlanSimulatedChip, which may override it.
    plan.simulateChipIndex = plan.chip->index;
    if (!PlanSimulatedChip(options, plan, error)) {
        return result;
    }
    plan.quiet = options.quiet;
    plan.json = options.json;
    error = line::PlanRecords(options, plan);
    if (!error.empty()) {
        return result;
    }
    // RunCli sends a --report run elsewhere before planning unless --diagnose is given too. Only
    // the first option found is named: with both --until and --html the message speaks of --until.
    if (!options.since.empty() || !options.until.empty() || !options.html.empty() || !options.jobId.empty()) {
        error = std::string(!options.since.empty()   ? "--since"
                            : !options.until.empty() ? "--until"
                            : !options.html.empty()  ? "--html"
                                                     : "--job-id") +
                " действует только с --report";
        return result;
    }
    // A listing with a chip has passed the chip, simulator and record checks by now, and stops
    // short of planning actions.
    if (plan.listAdapters) {
        return result;
    }
    if (options.diagnose) {
        plan.diagnose = true;
        return result;
    }
    error = line::PlanActions(options, plan);
    return result;
}

} // namespace strizh::cli
