/*
 * Names the chip families and the configuration byte layouts that chip records use.
 */
#pragma once

namespace strizh::chips {

enum class ChipFamily { Avr, Mcs51 };

enum class ConfigLayout { AvrLowHigh, AvrLowHighExtended, Mcs51Single };

} // namespace strizh::chips
