#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace strizh::line {

// A number in decimal or, after "0x", hexadecimal; nothing else in the text.
[[nodiscard]] std::optional<std::uint64_t> ParseNumber(std::string_view text);

} // namespace strizh::line
