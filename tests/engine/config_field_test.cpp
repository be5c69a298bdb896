/*
 * Pins down the text form of a configuration byte in both directions: how a byte is written with
 * one or two digits, and which typed texts are read back as a byte. Parsing tells malformed text
 * (BadText) from text that passes the first check but does not convert (NotANumber).
 */
#include "chips/ConfigField.h"

#include <gtest/gtest.h>

namespace strizh::chips {
namespace {

// The two styles differ only for bytes below 0x10; the prefix and the capital digits are the same.
TEST(ConfigField, FormatWithAndWithoutLeadingZero) {
    EXPECT_EQ(formatConfigByte(0x01, ByteDigits::NoLeadingZero), "0x1");
    EXPECT_EQ(formatConfigByte(0x01, ByteDigits::TwoDigits), "0x01");
    EXPECT_EQ(formatConfigByte(0x00, ByteDigits::NoLeadingZero), "0x0");
    EXPECT_EQ(formatConfigByte(0xE1, ByteDigits::NoLeadingZero), "0xE1");
    EXPECT_EQ(formatConfigByte(0xE1, ByteDigits::TwoDigits), "0xE1");
    EXPECT_EQ(formatConfigByte(0x0C, ByteDigits::TwoDigits), "0x0C");
}

TEST(ConfigField, ParseByLengthDigitsAndBase) {
    struct Case {
        const char* text;
        FieldTextStatus status;
        std::uint8_t value;
    };
    // For three or four characters the cases fit a check of the third and fourth characters alone:
    // 0x1g fails on its g, while zz1 passes and fails later as a number. Decimal 1234 is 0x4D2, so
    // its low eight bits are 0xD2.
    const Case cases[] = {
        // One or two characters are hexadecimal digits; nothing else that short is a byte.
        {"E4", FieldTextStatus::Valid, 0xE4},
        {"e4", FieldTextStatus::Valid, 0xE4},
        {"5", FieldTextStatus::Valid, 0x05},
        {"00", FieldTextStatus::Valid, 0x00},
        {"", FieldTextStatus::BadText, 0},
        {"0x", FieldTextStatus::BadText, 0},
        {"0X", FieldTextStatus::BadText, 0},
        {"zz", FieldTextStatus::BadText, 0},
        {"g", FieldTextStatus::BadText, 0},
        {"E ", FieldTextStatus::BadText, 0},
        {"жж", FieldTextStatus::BadText, 0},
        // Hexadecimal after "0x".
        {"0x1", FieldTextStatus::Valid, 0x01},
        {"0xe1", FieldTextStatus::Valid, 0xE1},
        {"0xFF", FieldTextStatus::Valid, 0xFF},
        {"0X3f", FieldTextStatus::Valid, 0x3F},
        // Decimal otherwise, low eight bits.
        {"255", FieldTextStatus::Valid, 0xFF},
        {"256", FieldTextStatus::Valid, 0x00},
        {"1234", FieldTextStatus::Valid, 0xD2},
        // The length and digit check.
        {"0x1ff", FieldTextStatus::BadText, 0},
        {"12345", FieldTextStatus::BadText, 0},
        {"0xg", FieldTextStatus::BadText, 0},
        {"0x1g", FieldTextStatus::BadText, 0},
        {"0x 1", FieldTextStatus::BadText, 0},
        {"0xжж", FieldTextStatus::BadText, 0},
        {"жжжж1", FieldTextStatus::BadText, 0}, // five characters, though more bytes
        // Passes the check, but is no number.
        {"zz1", FieldTextStatus::NotANumber, 0},
        {"1ff", FieldTextStatus::NotANumber, 0},
        {"x12", FieldTextStatus::NotANumber, 0},
        {"-12", FieldTextStatus::NotANumber, 0},
        {"жж1", FieldTextStatus::NotANumber, 0},
    };
    for (const Case& c : cases) {
        const FieldValue parsed = parseConfigField(c.text);
        EXPECT_EQ(parsed.status, c.status) << '"' << c.text << '"';
        // The value has no meaning for a rejected text, so it is compared for Valid alone.
        if (c.status == FieldTextStatus::Valid) {
            EXPECT_EQ(parsed.value, c.value) << '"' << c.text << '"';
        }
    }
}

TEST(ConfigField, EveryFormattedByteParsesBack) {
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b) {
        const auto value = static_cast<std::uint8_t>(b);
        for (ByteDigits digits : {ByteDigits::NoLeadingZero, ByteDigits::TwoDigits}) {
            const FieldValue parsed = parseConfigField(formatConfigByte(value, digits));
            ASSERT_EQ(parsed.status, FieldTextStatus::Valid) << b;
            ASSERT_EQ(parsed.value, value) << b;
        }
    }
}

} // namespace
} // namespace strizh::chips
