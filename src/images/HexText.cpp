/*
 * Converts bytes to two hex digits and back. Checking and parsing both pad the text through Expand
 * first, so they treat short input alike. They differ on bad digits: the check rejects them, while
 * the parser still gives a value.
 */
#include "images/HexText.h"

namespace strizh::images {
namespace {

int DigitValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The two-character normal form: "" -> "00", "c" -> "0c".
bool Expand(std::string_view text, char (&out)[2]) {
    switch (text.size()) {
    case 0:
        out[0] = '0';
        out[1] = '0';
        return true;
    case 1:
        out[0] = '0';
        out[1] = text[0];
        return true;
    case 2:
        out[0] = text[0];
        out[1] = text[1];
        return true;
    default:
        return false;
    }
}

// The high nibble picks the first digit and the low one the second: 0xA5 takes digits[10] and
// digits[5].
std::string Format(std::uint8_t value, const char* digits) {
    return {digits[value >> 4], digits[value & 0x0F]};
}

} // namespace

bool IsHexByteText(std::string_view text) {
    char pair[2];
    return Expand(text, pair) && DigitValue(pair[0]) >= 0 && DigitValue(pair[1]) >= 0;
}

std::string FormatHexByte(std::uint8_t value) { return Format(value, "0123456789ABCDEF"); }

std::string FormatHexByteLower(std::uint8_t value) { return Format(value, "0123456789abcdef"); }

std::uint8_t ParseHexByte(std::string_view text) {
    char pair[2];
    if (!Expand(text, pair)) {
        return 0;
    }
    int first = DigitValue(pair[0]);
    if (first < 0) {
        first = 0;
    }
    int second = DigitValue(pair[1]);
    // first is already corrected here, so "GG" gives 16 * 0 + 0 = 0 rather than a negative sum.
    if (second < 0) {
        second = first;
    }
    return static_cast<std::uint8_t>(16 * first + second);
}

} // namespace strizh::images
