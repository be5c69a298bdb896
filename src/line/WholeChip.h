#pragma once

#include "line/LinePlan.h"

#include <string>

namespace strizh::line {

// Turns each --program FILE of the plan into the steps that program a whole chip from the ELF
// file, in this order: erase; Flash write and verify; EEPROM write and verify (when the file has
// .eeprom); configuration write and verify (when it has .fuse, the decoded fields shown first);
// lock write and verify (when it has .lock). The .signature of that file, or of an ELF file any
// other write takes, becomes the expected signature unless --expect-signature gave one. An ELF file
// without .signature that was built for another chip (by its avr-gcc note, else its architecture)
// is refused, or with --force goes on with a notice in plan.notices. Then the line's sound defaults
// (ApplySoundDefaults): the signature check first, the compares of a production line.
// Returns why the plan cannot run (the exit code is then "usage"), or an empty text.
[[nodiscard]] std::string ExpandWholeChip(LinePlan& plan);

} // namespace strizh::line
