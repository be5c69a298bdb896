#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"
#include "cli/CliOptions.h"
#include "line/LinePlan.h"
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

// "low=0xE1,high=0x99[,ext=0xFF]" for the AVR-compatible chips (ext exactly when the chip has an
// extended byte), and "0x1E" or "byte=0x1E" for the 8051 single byte.
[[nodiscard]] std::optional<chips::ConfigBytes>
ParseConfigValues(std::string_view text, const chips::ChipModel& chip, std::string& error);

// A lock byte that names one entry of each protection list: the AVR byte (0xFC), or the 8051 lock
// value as the read shows it (0x7, 0x6, 0x4, 0x0; 0xE4 reads as 0x4).
[[nodiscard]] std::optional<std::uint8_t> ParseLockValue(std::string_view text, const chips::ChipModel& chip,
                                                         std::string& error);

// Three bytes in the chip's order as six hex digits: "1E9403", "0x1E9403", "1E 94 03", "1e:94:03".
[[nodiscard]] std::optional<operations::Signature> ParseSignature(std::string_view text);

using line::ConfigValuesText;

} // namespace strizh::cli
