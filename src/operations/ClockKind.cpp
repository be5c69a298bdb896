/*
 * Sorts the clock select bits of the low configuration byte into a kind of clock and gives each
 * kind its Russian wording. The comparisons run upwards, so each one relies on the smaller values
 * having returned already.
 */
#include "operations/ClockKind.h"

namespace strizh::operations {

std::optional<ClockKind> ClockKindOf(const chips::ChipModel& chip, const chips::ConfigBytes& bytes) {
    if (chip.isMcs51()) {
        return std::nullopt; // runs from XTAL1 whatever its byte says
    }
    // The upper four bits do not affect the kind: 0xE2 gives 2, the internal RC oscillator.
    const int clockSelect = bytes.low & 0x0F;
    if (clockSelect == 0) {
        return ClockKind::ExternalClock;
    }
    if (clockSelect <= 4) {
        return ClockKind::InternalRc;
    }
    if (clockSelect <= 8) {
        return ClockKind::ExternalRc;
    }
    if (clockSelect == 9) {
        return ClockKind::LowFrequencyCrystal;
    }
    return ClockKind::Crystal;
}

std::string_view ClockKindText(ClockKind kind) {
    switch (kind) {
    case ClockKind::InternalRc:
        return "внутренний RC-генератор";
    case ClockKind::ExternalClock:
        return "внешний тактовый сигнал";
    case ClockKind::ExternalRc:
        return "внешний RC-генератор";
    case ClockKind::LowFrequencyCrystal:
        return "внешний низкочастотный кварцевый резонатор";
    case ClockKind::Crystal:
        return "внешний кварцевый резонатор";
    }
    // Reached only by a value outside the enumerators; the caller then gets an empty view.
    return {};
}

} // namespace strizh::operations
