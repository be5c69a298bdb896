#pragma once

#include "chips/ChipModel.h"
#include "images/MemoryImage.h"
#include "line/LinePlan.h"
#include "link/AdapterLink.h"

#include <cstdint>
#include <string>

// A compare found a byte that differs from the file. A byte that a marginal ISP clock garbled reads
// right at the slowest ISP clock; a cell that does not hold its value (a faulty cell, or a write that
// did not take) reads wrong at any clock. Only the first case is worth a slower clock.
namespace strizh::line {

enum class MismatchCause {
    CellDoesNotHold, // the same wrong byte at the slowest ISP clock
    IspClock,        // the byte reads right (or otherwise) at the slowest ISP clock
    NotRead,         // the block did not arrive again: nothing to tell
};

struct MismatchRecheck {
    MismatchCause cause = MismatchCause::NotRead;
    std::string line;   // for the operator log: what the second read showed, and the advice
    std::string reason; // short, for the failure: "ячейка не хранит значение"
};

// Reads the block that holds `address` again at the slowest ISP clock, in a programming session of
// its own, then sets the ISP clock that ran before back (when the link knows it; nothing is sent
// for a clock that is the slowest already). `image` holds what the chip should.
[[nodiscard]] MismatchRecheck RecheckMismatch(link::AdapterLink& link, const chips::ChipModel& chip,
                                              Memory memory, const images::MemoryImage& image,
                                              std::uint32_t address);

} // namespace strizh::line
