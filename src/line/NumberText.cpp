/*
 * Reads numbers and clock frequencies from text, and writes addresses, byte counts and byte values
 * for messages. Both parsers accept the whole text or return nullopt, and neither trims spaces.
 */
#include "line/NumberText.h"

#include "images/MemoryImage.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <utility>

namespace strizh::line {

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    int base = 10;
    // A bare "0x" is too short for the prefix, stays decimal and fails at the x. "0x1F" gives 31.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The error covers overflow of 64 bits and a missing first digit; the end test refuses
    // trailing characters, as in "12a".
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::optional<std::uint32_t> ParseFrequency(std::string_view text) {
    constexpr double kMostHz = 32'000'000;
    std::string number;
    std::size_t i = 0;
    for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == '.' || text[i] == ','); ++i) {
        number += text[i] == ',' ? '.' : text[i];
    }
    const std::string_view unit = text.substr(i);
    // Zero stands for a unit not found in the table.
    double scale = 0;
    for (const auto& [names, factor] : {std::pair{std::array<std::string_view, 4>{"", "hz", "Hz", "Гц"}, 1.0},
                                        std::pair{std::array<std::string_view, 4>{"k", "K", "kHz", "кГц"}, 1e3},
                                        std::pair{std::array<std::string_view, 4>{"M", "m", "MHz", "МГц"}, 1e6}}) {
        for (const std::string_view name : names) {
            scale = unit == name ? factor : scale;
        }
    }
    if (number.empty() || scale == 0) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end) * scale;
    // strtod stops at a second point, or at once on a lone one, and *end then is not the
    // terminator. The range test keeps the result within 32 bits.
    if (*end != '\0' || value < 1 || value > kMostHz) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(std::lround(value));
}

std::string HexAddress(std::uint64_t address) {
    return images::AddressText(address);
}

std::string BytesText(std::uint64_t count) {
    // 2, 3, 4, 22, ... take "байта"; 1, 21, ... and 5 to 20, 25, ... take "байт", as do 12 to 14.
    const std::uint64_t lastTwo = count % 100;
    const std::uint64_t last = count % 10;
    // The last two digits decide: 112 takes "байт" like 12, 122 takes "байта" like 22.
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return std::to_string(count) + (few ? " байта" : " байт");
}

std::string ByteText(std::uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", value);
    return text.data();
}

} // namespace strizh::line
