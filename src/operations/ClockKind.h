#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"

#include <optional>
#include <string_view>

// What drives an AVR-compatible chip, as the clock select bits (3..0) of its low configuration
// byte choose it: 0000 an external clock on XTAL1, 0001–0100 the calibrated internal RC
// oscillator, 0101–1000 an external RC oscillator, 1001 a low-frequency (watch) crystal,
// 1010–1111 a crystal.
namespace strizh::operations {

enum class ClockKind { InternalRc, ExternalClock, ExternalRc, LowFrequencyCrystal, Crystal };

// none for a chip whose clock the configuration byte does not choose (the 8051 chips)
[[nodiscard]] std::optional<ClockKind> ClockKindOf(const chips::ChipModel& chip,
                                                   const chips::ConfigBytes& bytes);

// Russian words for a sentence, e.g. "внутренний RC-генератор".
[[nodiscard]] std::string_view ClockKindText(ClockKind kind);

} // namespace strizh::operations
