#pragma once

#include <array>
#include <cstdint>

// How an ЛМ101 of the later revision is told from an older one, and whether a chip runs from
// its calibrated internal RC oscillator. Shared by the lock write and the chip erase.
namespace strizh::operations {

// Three bytes in the order the adapter returns them.
using Signature = std::array<std::uint8_t, 3>;

inline constexpr Signature kRevisedSignature = {0x1E, 0x93, 0x08};

[[nodiscard]] bool IsRevisedSignature(const Signature& signature);

// True when the low configuration byte's clock select bits (3..0) name one of the four
// calibrated internal RC oscillator settings (1, 2, 4 or 8 MHz).
[[nodiscard]] bool IsInternalRcClock(std::uint8_t lowConfigByte);

} // namespace strizh::operations
