#pragma once

#include "sim/SimAdapter.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace strizh::sim {

// How the simulated operator's chips come, the same for every chip brought to every adapter:
// `--simulate-config` and `--simulate-board-clock` of strizh-cli and strizh-demo.
struct ChipSetup {
    // Configuration bytes each chip starts with; a byte not given keeps the factory value. An
    // 8051 chip's single byte is `low`.
    std::optional<std::uint8_t> low;
    std::optional<std::uint8_t> high;
    std::optional<std::uint8_t> extended;
    // The chip sits on a board with its own clock of this frequency (0: a board without a clock)
    // instead of in the adapter's socket, whose XTAL1 is CLK.
    std::optional<std::uint32_t> boardClockHz;

    // Puts the adapter's chips on the board, if any.
    void applyTo(SimAdapter& adapter) const;
    // Sets the configuration bytes of a chip just brought.
    void applyTo(SimChip& chip) const;
};

// "low=0xE4[,high=0xD9][,ext=0xFF]", or one byte ("0x1E", "byte=0x1E") for an 8051 chip; the
// names in any case. An empty error when it reads; otherwise a Russian line without the option's name.
[[nodiscard]] bool ParseSimulatedConfig(std::string_view text, bool mcs51, ChipSetup& setup,
                                        std::string& error);

// "none", or a frequency: "8M", "8МГц", "32768", "3,6864M", "500k"; up to 32 MHz.
[[nodiscard]] bool ParseBoardClock(std::string_view text, ChipSetup& setup, std::string& error);

} // namespace strizh::sim
