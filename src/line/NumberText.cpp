#include "line/NumberText.h"

#include "images/MemoryImage.h"

#include <array>
#include <charconv>
#include <cstdio>

namespace strizh::line {

std::optional<std::uint64_t> ParseNumber(std::string_view text) {
    int base = 10;
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string HexAddress(std::uint64_t address) {
    return images::AddressText(address);
}

std::string BytesText(std::uint64_t count) {
    // 2, 3, 4, 22, ... take "байта"; 1, 21, ... and 5 to 20, 25, ... take "байт", as do 12 to 14.
    const std::uint64_t lastTwo = count % 100;
    const std::uint64_t last = count % 10;
    const bool few = last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14);
    return std::to_string(count) + (few ? " байта" : " байт");
}

std::string ByteText(std::uint8_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "0x%02X", value);
    return text.data();
}

} // namespace strizh::line
