// Configuration bytes as text, the one reading strizh-cli's --write-config and the simulator's
// --simulate-config share.
#include "chips/ConfigByteList.h"

#include <gtest/gtest.h>

namespace strizh::chips {
namespace {

// The value reader handed to the parser. It takes exactly four characters starting with 0x, so
// both 217 and zz give nullopt, which the parser reports as BadValue.
std::optional<std::uint8_t> HexOnly(std::string_view text) {
    if (text.size() != 4 || !text.starts_with("0x")) {
        return std::nullopt;
    }
    return static_cast<std::uint8_t>(std::stoi(std::string(text.substr(2)), nullptr, 16));
}

TEST(ConfigByteList, ReadsEachNamedByteOnce) {
    ConfigByteListError error;
    // Names match in either case, and a byte that is not listed, here high, stays empty instead of
    // getting a default.
    const auto avr = ParseConfigByteList("LOW=0xE4,Ext=0xFD", {}, HexOnly, error);
    ASSERT_TRUE(avr);
    EXPECT_EQ(avr->low, 0xE4);
    EXPECT_FALSE(avr->high);
    EXPECT_EQ(avr->extended, 0xFD);

    // In the single-byte form a bare value needs no name and lands in low.
    const auto single = ParseConfigByteList("0x1E", {.singleByte = true}, HexOnly, error);
    ASSERT_TRUE(single);
    EXPECT_EQ(single->low, 0x1E);
}

TEST(ConfigByteList, SaysWhichItemDoesNotRead) {
    const struct {
        std::string_view text;
        ConfigByteListForm form;
        ConfigByteListFault fault;
        // Reported in lower case however the text spells it. Repeats are judged by byte, not by
        // spelling: ext and EXTENDED collide, and so do a bare value and byte.
        std::string name;
    } cases[] = {
        {"low=0xE4,fuse=0x00", {}, ConfigByteListFault::UnknownName, "fuse"},
        {"low=0xE4,high=0xD9,ext=0xFF", {.extendedByte = false}, ConfigByteListFault::NoExtendedByte, "ext"},
        {"ext=0xFF,EXTENDED=0xFF", {}, ConfigByteListFault::Repeated, "extended"},
        {"low=0xE4,high=217", {}, ConfigByteListFault::BadValue, "high"},
        // The first item that does not read is the one named, though a later one is wrong too.
        {"low=zz,fuse=0x00", {}, ConfigByteListFault::BadValue, "low"},
        {"", {}, ConfigByteListFault::UnknownName, ""},
        {"high=0x1E", {.singleByte = true}, ConfigByteListFault::UnknownName, "high"},
        {"0x1E,byte=0x1F", {.singleByte = true}, ConfigByteListFault::Repeated, "byte"},
    };
    for (const auto& c : cases) {
        // Created anew for each case, so a fault left by an earlier one cannot satisfy the checks
        // below.
        ConfigByteListError error;
        EXPECT_FALSE(ParseConfigByteList(c.text, c.form, HexOnly, error)) << c.text;
        EXPECT_EQ(error.fault, c.fault) << c.text;
        EXPECT_EQ(error.name, c.name) << c.text;
    }
}

} // namespace
} // namespace strizh::chips
