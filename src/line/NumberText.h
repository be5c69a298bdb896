#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace strizh::line {

// A number in decimal or, after "0x", hexadecimal; nothing else in the text.
[[nodiscard]] std::optional<std::uint64_t> ParseNumber(std::string_view text);

// A clock frequency in hertz, from 1 Hz to 32 MHz: "8M", "8МГц", "3,6864M", "500k", "32768", "32768Hz".
[[nodiscard]] std::optional<std::uint32_t> ParseFrequency(std::string_view text);

// "1a3h": lower-case hexadecimal and the letter h, as the log names addresses.
[[nodiscard]] std::string HexAddress(std::uint64_t address);

// The count and the word for bytes in its Russian plural form: "1 байт", "64 байта", "512 байт".
[[nodiscard]] std::string BytesText(std::uint64_t count);

// "0xE1": two upper-case digits.
[[nodiscard]] std::string ByteText(std::uint8_t value);

} // namespace strizh::line
