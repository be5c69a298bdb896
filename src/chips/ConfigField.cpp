#include "chips/ConfigField.h"

#include "images/HexText.h"

#include <vector>

namespace strizh::chips {
namespace {

// Byte offsets where the characters of a UTF-8 text start: an operator may type any letter.
std::vector<std::size_t> CharacterStarts(std::string_view text) {
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80) {
            starts.push_back(i);
        }
    }
    return starts;
}

int DigitValue(char c, int base) {
    int digit = -1;
    if (c >= '0' && c <= '9') {
        digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
    }
    return digit < base ? digit : -1;
}

// Only the low eight bits matter, so the value is kept modulo 256 as the digits come in.
bool ReadInteger(std::string_view digits, int base, std::uint8_t& value) {
    if (digits.empty()) {
        return false;
    }
    unsigned accumulated = 0;
    for (char c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0) {
            return false;
        }
        accumulated = (accumulated * static_cast<unsigned>(base) + static_cast<unsigned>(digit)) & 0xFFu;
    }
    value = static_cast<std::uint8_t>(accumulated);
    return true;
}

} // namespace

std::string formatConfigByte(std::uint8_t value, ByteDigits digits) {
    std::string hex = images::FormatHexByte(value);
    if (digits == ByteDigits::NoLeadingZero && hex[0] == '0') {
        hex.erase(0, 1);
    }
    return "0x" + hex;
}

FieldValue parseConfigField(std::string_view text) {
    const std::vector<std::size_t> starts = CharacterStarts(text);
    const std::size_t length = starts.size();
    if (length >= 5) {
        return {FieldTextStatus::BadText, 0};
    }
    if (length <= 2) {
        // One or two characters are the byte's hexadecimal digits ("E4", "5"); anything else this
        // short ("", "0x", "zz") is refused rather than read as a zero nobody typed.
        FieldValue result;
        if (images::IsHexByteText(text) && ReadInteger(text, 16, result.value)) {
            result.status = FieldTextStatus::Valid;
        }
        return result;
    }
    if (!images::IsHexByteText(text.substr(starts[2]))) {
        return {FieldTextStatus::BadText, 0};
    }
    FieldValue result{FieldTextStatus::NotANumber, 0};
    const bool hexadecimal = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    const bool read =
        hexadecimal ? ReadInteger(text.substr(2), 16, result.value) : ReadInteger(text, 10, result.value);
    if (read) {
        result.status = FieldTextStatus::Valid;
    }
    return result;
}

} // namespace strizh::chips
