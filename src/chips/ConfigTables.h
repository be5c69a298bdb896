#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

// The item lists of the configuration tab and the bits each item stands for.
namespace strizh::chips {

// Which start-up delays a clock source offers (bits 5..4 of the low byte, and bit 0 in group D).
enum class StartUpGroup { A, B, C, D };

struct ClockSource {
    std::string_view text;
    std::uint8_t clockSelect; // bits 3..0; in group D bit 0 comes from the start-up item instead
    StartUpGroup group;
};

inline constexpr int kClockSourceCount = 13;

// The clock source list of an AVR-compatible chip, in list order.
std::span<const ClockSource, kClockSourceCount> ClockSources();

// The start-up texts of a group, in list order: item k gives start-up bits k in groups A, B
// and C, and start-up bits k mod 4 with bit 0 = k div 4 in group D.
std::span<const std::string_view> StartUpTexts(StartUpGroup group);

// The clock source item that a byte's clock select bits (3..0) stand for.
[[nodiscard]] int ClockSourceItemForSelect(std::uint8_t clockSelect);

// The lists of an 8051-compatible chip's single byte; item order as on the form.
std::span<const std::string_view> OscillatorTexts();        // bit 3: item 1 = 1
std::span<const std::string_view> UserPageTexts();          // bit 2: item 0 = 1
std::span<const std::string_view> ClockDoublingTexts();     // bit 1: item 1 = 1
std::span<const std::string_view> SerialProgrammingTexts(); // bit 0: item 0 = 1

} // namespace strizh::chips
