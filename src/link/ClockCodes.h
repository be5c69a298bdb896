#pragma once

#include "link/AdapterLink.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace strizh::link {

struct ClockItem {
    std::string_view text;
    std::uint8_t code;
};

// The ISP frequency list, codes 0xA1..0xA7 in list order.
inline constexpr std::array<ClockItem, 7> kIspClockItems = {{
    {"2МГц", 0xA1},
    {"1МГц", 0xA2},
    {"500кГц", 0xA3},
    {"250кГц", 0xA4},
    {"125кГц", 0xA5},
    {"62,5кГц", 0xA6},
    {"5кГц", 0xA7},
}};

// The CLK frequency list. Its codes do not follow the list order.
inline constexpr std::array<ClockItem, 6> kTargetClockItems = {{
    {"4МГц", 0xB0},
    {"2МГц", 0xB4},
    {"1МГц", 0xB1},
    {"500кГц", 0xB2},
    {"250кГц", 0xB3},
    {"32кГц", 0xB5},
}};

inline constexpr int kDefaultIspClockIndex = 4;    // 125кГц
inline constexpr int kDefaultTargetClockIndex = 2; // 1МГц
inline constexpr int kMcs51IspClockIndex = 5;      // 62,5кГц
inline constexpr int kMcs51TargetClockIndex = 0;   // 4МГц

std::uint8_t IspClockCode(int index);
std::uint8_t TargetClockCode(int index);

enum class ClockApplyResult {
    NotConnected, // the not-connected line was reported, nothing sent
    NoItem,       // no list item selected: nothing sent
    Sent,
    Failed, // the transfer failed; the hint lines were appended
};

ClockApplyResult ApplyIspClock(AdapterLink& link, int index);
ClockApplyResult ApplyTargetClock(AdapterLink& link, int index);

} // namespace strizh::link
