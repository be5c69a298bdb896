#pragma once

#include "line/LinePlan.h"
#include "line/PlanRequest.h"

#include <string>

// The checks that turn a stated line's work into its plan, shared by a job and the command line.
// Each fills its part of the plan and returns why the work cannot be planned, or an empty text;
// they run in this order, so that the first fault a user meets is the same from every front end.
namespace strizh::line {

// The chip and its clocks.
[[nodiscard]] std::string PlanChip(const PlanRequest& request, LinePlan& plan);

// What is kept of each chip and how many chips: the repeat, the journal, the database.
[[nodiscard]] std::string PlanRecords(const PlanRequest& request, LinePlan& plan);

// Every action with what it needs, the checks around them, the serial number. After PlanChip.
[[nodiscard]] std::string PlanActions(const PlanRequest& request, LinePlan& plan);

} // namespace strizh::line
