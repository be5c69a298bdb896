#pragma once

#include "chips/ChipModel.h"
#include "images/ElfTarget.h"

#include <string>
#include <string_view>

namespace strizh::images {

// "avr4", "avr51", "avrxmega2", "avrtiny".
[[nodiscard]] std::string ArchitectureName(unsigned architecture);

struct ElfChipFit {
    bool fits = false;
    // A file that does not fit: why, naming the chip it was built for and the chip selected. A file
    // taken by its architecture alone (by a chip with no avr-gcc device of its own): the device or
    // architecture it was built for. Empty otherwise.
    std::string line;
};

// Whether firmware built for `target` belongs in `chip`. A chip with avr-gcc devices of its own
// takes a file that names one of them, or, from a file that names none, one of its architecture;
// a chip without such a device takes any file of its architecture; an 8051-compatible chip takes
// no AVR file at all.
[[nodiscard]] ElfChipFit FitElfToChip(const ElfTarget& target, const chips::ChipModel& chip);

} // namespace strizh::images
