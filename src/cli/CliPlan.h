#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"
#include "cli/CliOptions.h"
#include "line/LinePlan.h"
#include "line/PlanValues.h"
#include "sim/line/SimulatedLine.h"
#include "operations/ChipSelection.h"
#include "operations/ClockSettingGuard.h"
#include "operations/SignatureChecks.h"
#include "sim/ChipSetup.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The command line checked against the chip: every action with what it needs, before anything is
// read from a file or sent to the adapter.
namespace strizh::cli {

using line::FileRead;
using line::IsRead;
using line::IsVerify;
using line::IsWrite;
using line::Memory;
using line::MemoryOf;
using line::OutputFormat;
using line::PlannedAction;

// The line's plan with what only the command line does: the simulator, listing and diagnosis, and
// the console's form.
struct CliPlan : line::LinePlan {
    bool simulate = false;
    int simulateChipIndex = 0;
    int simulateLatencyMs = 0;
    int simulateFaultyEvery = 0;
    int simulateEraseFailsEvery = 0;
    int simulateAdapters = 1;
    bool simulateRealTime = false;
    std::optional<std::uint64_t> simulateSeed;
    sim::ChipSetup simulatedChips; // how the simulated operator's chips come
    // --list-adapters: list, and with a chip, probe; no actions.
    bool listAdapters = false;
    bool diagnose = false; // --diagnose: no actions
    bool quiet = false;
    bool json = false;
};

// The simulated line of --simulate and its options.
[[nodiscard]] sim::SimulatedLineSettings SimulatedLineSettingsOf(const CliPlan& plan);

struct PlanResult {
    CliPlan plan;
    std::string error; // empty when the plan holds
};

[[nodiscard]] PlanResult BuildPlan(const CliOptions& options);

using line::ParseConfigValues;
using line::ParseLockValue;
using line::ParseSignature;
using line::ConfigValuesText;

} // namespace strizh::cli
