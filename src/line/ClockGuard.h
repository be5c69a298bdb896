#pragma once

#include "line/LineOutput.h"
#include "line/LinePlan.h"
#include "link/AdapterLink.h"

#include <string>

// No chip locked out by its clock setting: before a chip's pass erases or writes anything, the
// clock setting the chip has now is read, and every configuration write of the plan is judged
// against it (operations::JudgeClockChange). A write that keeps the chip's kind of clock goes on;
// one that would leave the chip without a clock it can run from is refused for this chip alone,
// unless the plan allows clock changes.
namespace strizh::line {

struct ClockGuardOutcome {
    bool refused = false;
    std::string code;    // for the record: "ok", "refused", "allowed" (written by --allow-clock-change)
    std::string failure; // the refusal in the line's words; empty when nothing was refused
};

// Whether a pass of the plan runs the guard: it writes a configuration byte to an AVR-compatible
// chip (an 8051 chip runs from XTAL1 whatever its byte says).
[[nodiscard]] bool GuardsClock(const LinePlan& plan);

// The read costs one programming session: enable, the low configuration byte (with an ЛМ101 whose
// revision the plan does not know, its signature too) and leave. When the chip does not answer,
// every write is judged as if the setting were not known. What the written settings need goes to
// the output as notices; a refusal as an error that names what the chip has now and would get.
[[nodiscard]] ClockGuardOutcome GuardClockChanges(const LinePlan& plan, link::AdapterLink& link,
                                                  LineOutput& output);

} // namespace strizh::line
