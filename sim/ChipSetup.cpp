/*
 * Turns the text of two simulator options into fields of a ChipSetup: configuration bytes through
 * the shared list parser, with ByteValue reading each number, and a board clock through a number
 * and unit split done here. Both parsers write to the setup only once the whole text has been
 * accepted, so a failed call leaves it as it was and fills only the error.
 */
#include "sim/ChipSetup.h"

#include "chips/ConfigByteList.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace strizh::sim {
namespace {

constexpr double kMostBoardHz = 32'000'000;

// Folds byte by byte, so multi-byte Cyrillic letters are not lowered; ParseBoardClock therefore
// lists those units in two spellings.
std::string Lower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::optional<std::uint8_t> ByteValue(std::string_view text) {
    std::string digits(text);
    int base = 10;
    if (digits.size() > 2 && (digits.starts_with("0x") || digits.starts_with("0X"))) {
        digits = digits.substr(2);
        base = 16;
    }
    // At most four digits remain here, so strtol cannot overflow; "0x1E" arrives as "1E" and gives
    // 30.
    if (digits.empty() || digits.size() > 4) {
        return std::nullopt;
    }
    char* end = nullptr;
    const long value = std::strtol(digits.c_str(), &end, base);
    if (*end != '\0' || value < 0 || value > 0xFF) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(value);
}

} // namespace

bool ParseSimulatedConfig(std::string_view text, bool mcs51, ChipSetup& setup, std::string& error) {
    chips::ConfigByteListError fault;
    const std::optional<chips::ConfigByteList> list =
        chips::ParseConfigByteList(text, {.singleByte = mcs51, .extendedByte = true}, ByteValue, fault);
    if (!list) {
        error = mcs51 ? "ждёт один конфигурационный байт, например 0x1E"
                      : "ждёт байты вида low=0xE4[,high=0xD9][,ext=0xFF]";
        return false;
    }
    // All three fields are replaced, so nothing from an earlier call survives.
    setup.low = list->low;
    setup.high = list->high;
    setup.extended = list->extended;
    return true;
}

bool ParseBoardClock(std::string_view text, ChipSetup& setup, std::string& error) {
    const std::string lower = Lower(text);
    if (lower == "none") {
        // An engaged zero differs from an empty optional: applyTo still puts the adapter on a
        // board.
        setup.boardClockHz = 0;
        return true;
    }
    std::string number;
    std::size_t i = 0;
    for (; i < lower.size() &&
           (std::isdigit(static_cast<unsigned char>(lower[i])) || lower[i] == '.' || lower[i] == ',');
         ++i) {
        number += lower[i] == ',' ? '.' : lower[i];
    }
    const std::string unit = lower.substr(i);
    // Zero marks an unknown unit and is rejected below.
    double scale = 0;
    if (unit.empty() || unit == "hz" || unit == "гц" || unit == "Гц") {
        scale = 1;
    } else if (unit == "k" || unit == "khz" || unit == "кгц" || unit == "кГц") {
        scale = 1e3;
    } else if (unit == "m" || unit == "mhz" || unit == "мгц" || unit == "МГц") {
        scale = 1e6;
    }
    char* end = nullptr;
    const double value = number.empty() ? 0 : std::strtod(number.c_str(), &end) * scale;
    // The empty check must precede *end, which is null when strtod was skipped. "3,6864M" becomes
    // 3.6864 times 1e6, or 3686400 Hz; "1.2.3" stops at the second point and fails.
    if (number.empty() || *end != '\0' || scale == 0 || value < 1 || value > kMostBoardHz) {
        error = "ждёт none или частоту до 32 МГц, например 8M или 32768";
        return false;
    }
    setup.boardClockHz = static_cast<std::uint32_t>(std::lround(value));
    return true;
}

} // namespace strizh::sim
