#pragma once

#include "line/LinePlan.h"

// What every run gets unless its plan says otherwise, whichever front end built the plan: the
// chip's identity is checked before anything is written to it, and a production line compares
// the whole of each memory it writes.
namespace strizh::line {

// Chip after chip (--repeat, a job), or several adapters at once.
[[nodiscard]] bool IsProductionLine(const LinePlan& plan);

// True when an action changes the chip: an erase, a write of a memory, of the configuration or
// of the lock byte.
[[nodiscard]] bool ChangesChip(ActionKind kind);

// Applies the defaults to a plan whose actions are final (whole-chip files expanded), before its
// input files are read:
// - with an expected signature (the option, or a file's own), its check goes first; otherwise,
//   when the plan changes the chip and --force is not given, the catalogue's check goes first;
// - on a production line the compares read the whole memory unless the plan chose, and a write of
//   a memory that no compare of it follows (before it is written again) gets one right after it.
void ApplySoundDefaults(LinePlan& plan);

} // namespace strizh::line
