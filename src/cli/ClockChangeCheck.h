#pragma once

#include "cli/CliPlan.h"
#include "operations/ClockSettingGuard.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Every configuration write of the plan judged for what its clock setting means for the next
// programming session, before anything is sent to the adapter.
namespace strizh::cli {

struct ClockChangeCheck {
    std::string refusal;              // why nothing may be written (exit "usage"); empty when it may
    std::vector<std::string> notices; // what the written settings will need, said before the run
};

[[nodiscard]] ClockChangeCheck CheckClockChanges(const CliPlan& plan);

// "board" or "socket", in any case.
[[nodiscard]] std::optional<operations::ProgrammingTarget> ParseProgrammingTarget(std::string_view text);

} // namespace strizh::cli
