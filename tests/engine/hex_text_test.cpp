/*
 * Checks the conversion between a byte and its text of up to two hex digits, in both directions
 * and in either letter case, including what parsing returns for text that the validity check
 * rejects.
 */
#include "images/HexText.h"

#include <gtest/gtest.h>

namespace strizh::images {
namespace {

TEST(HexText, ValidityOfByteTexts) {
    for (const char* text : {"", "7", "a", "0F", "fF", "00"}) {
        EXPECT_TRUE(IsHexByteText(text)) << '"' << text << '"';
    }
    for (const char* text : {"G", "0G", "100", "0x", " 1", "1 "}) {
        EXPECT_FALSE(IsHexByteText(text)) << '"' << text << '"';
    }
}

TEST(HexText, ParseExpandsShortTexts) {
    EXPECT_EQ(ParseHexByte(""), 0x00);
    EXPECT_EQ(ParseHexByte("7"), 0x07);
    EXPECT_EQ(ParseHexByte("a"), 0x0A);
    EXPECT_EQ(ParseHexByte("aB"), 0xAB);
    EXPECT_EQ(ParseHexByte("ff"), 0xFF);
}

TEST(HexText, NonDigitTakesThePreviousDigitsValue) {
    EXPECT_EQ(ParseHexByte("G5"), 0x05);
    // The G repeats the 5 before it, giving 55, while in "G5" no digit precedes the G, so it
    // counts as 0.
    EXPECT_EQ(ParseHexByte("5G"), 0x55);
    EXPECT_EQ(ParseHexByte("GG"), 0x00);
    EXPECT_EQ(ParseHexByte("G"), 0x00); // "0G": the 0 is carried
    EXPECT_EQ(ParseHexByte("abc"), 0x00);
}

TEST(HexText, FormatAndRoundTripEveryByte) {
    EXPECT_EQ(FormatHexByte(5), "05");
    EXPECT_EQ(FormatHexByte(171), "AB");
    EXPECT_EQ(FormatHexByteLower(171), "ab");
    // The counter is an int because a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (int b = 0; b < 256; ++b) {
        const auto value = static_cast<std::uint8_t>(b);
        const std::string text = FormatHexByte(value);
        EXPECT_TRUE(IsHexByteText(text));
        EXPECT_EQ(ParseHexByte(text), value);
        EXPECT_EQ(ParseHexByte(FormatHexByteLower(value)), value);
    }
}

} // namespace
} // namespace strizh::images
