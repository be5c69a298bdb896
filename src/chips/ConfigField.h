#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The text of a configuration byte field: "0x" and upper-case hexadecimal digits.
namespace strizh::chips {

enum class ByteDigits {
    NoLeadingZero, // fields the editor recomputes from AVR controls: 0x1, 0xE1
    TwoDigits,     // the 8051 single byte and the bytes a read shows: 0x01
};

[[nodiscard]] std::string formatConfigByte(std::uint8_t value, ByteDigits digits);

enum class FieldTextStatus {
    Valid,      // `value` holds the byte
    BadText,    // fails the length and digit check: the field's error line
    NotANumber, // passes that check but does not convert: the field's error message box
};

struct FieldValue {
    FieldTextStatus status = FieldTextStatus::BadText;
    std::uint8_t value = 0;
};

// Checks and converts a typed field. By its length in characters: five or more fail; with three
// or four, the characters from the third on must be one or two hexadecimal digits (the first two
// are not checked) and the text is read as an integer, in hexadecimal after a leading "0x" (or
// "0X"), else in decimal, and its low eight bits are used. One or two characters must be
// hexadecimal digits and are read as hexadecimal ("E4" is 0xE4, "5" is 0x05); an empty text fails.
[[nodiscard]] FieldValue parseConfigField(std::string_view text);

} // namespace strizh::chips
