#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace strizh::images {

// A byte text has at most two characters; shorter texts stand for leading zero digits.
[[nodiscard]] bool IsHexByteText(std::string_view text);
// Two upper-case digits: 0x0A gives "0A".
[[nodiscard]] std::string FormatHexByte(std::uint8_t value);
// Two lower-case digits: 0x0A gives "0a".
[[nodiscard]] std::string FormatHexByteLower(std::uint8_t value);
// Defined for texts of at most two characters. A character that is not a hex digit takes the
// value of the digit before it (0 when first): "G5" is 0x05, "5G" is 0x55. Longer texts give 0.
[[nodiscard]] std::uint8_t ParseHexByte(std::string_view text);

} // namespace strizh::images
