#pragma once

#include "link/AdapterLink.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace strizh::link {

struct ClockItem {
    std::string_view text;
    std::uint8_t code;
    std::uint32_t hz; // the frequency the adapter runs for this code
};

// The ISP frequency list, codes 0xA1..0xA7 in list order.
inline constexpr std::array<ClockItem, 7> kIspClockItems = {{
    {"2МГц", 0xA1, 2'000'000},
    {"1МГц", 0xA2, 1'000'000},
    {"500кГц", 0xA3, 500'000},
    {"250кГц", 0xA4, 250'000},
    {"125кГц", 0xA5, 125'000},
    {"62,5кГц", 0xA6, 62'500},
    {"5кГц", 0xA7, 5'000},
}};

// The CLK frequency list. Its codes do not follow the list order. "32кГц" is the watch crystal's
// 32 768 Hz, so a chip set to the low-frequency crystal runs from it.
inline constexpr std::array<ClockItem, 6> kTargetClockItems = {{
    {"4МГц", 0xB0, 4'000'000},
    {"2МГц", 0xB4, 2'000'000},
    {"1МГц", 0xB1, 1'000'000},
    {"500кГц", 0xB2, 500'000},
    {"250кГц", 0xB3, 250'000},
    {"32кГц", 0xB5, 32'768},
}};

inline constexpr int kDefaultIspClockIndex = 4;    // 125кГц
inline constexpr int kDefaultTargetClockIndex = 2; // 1МГц
inline constexpr int kMcs51IspClockIndex = 5;      // 62,5кГц
inline constexpr int kMcs51TargetClockIndex = 0;   // 4МГц

std::uint8_t IspClockCode(int index);
std::uint8_t TargetClockCode(int index);
// The frequency a code stands for; none for a code of no list item.
[[nodiscard]] std::optional<std::uint32_t> IspClockHz(std::uint8_t code);
[[nodiscard]] std::optional<std::uint32_t> TargetClockHz(std::uint8_t code);

enum class ClockApplyResult {
    NotConnected, // the not-connected line was reported, nothing sent
    NoItem,       // no list item selected: nothing sent
    Sent,
    Failed, // the transfer failed; the hint lines were appended
};

ClockApplyResult ApplyIspClock(AdapterLink& link, int index);
ClockApplyResult ApplyTargetClock(AdapterLink& link, int index);

} // namespace strizh::link
