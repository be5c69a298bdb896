#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Configuration bytes written as text: "low=0xE4,high=0xD9,ext=0xFF" for the AVR-compatible chips,
// "0x1E" or "byte=0x1E" for the single byte of an 8051-compatible chip. Each caller reads the
// values its own way and says what it asks for in its own words.
namespace strizh::chips {

struct ConfigByteListForm {
    bool singleByte = false;  // one byte, unnamed or named "byte" or "low"
    bool extendedByte = true; // "ext" (or "extended") is a name of the list
};

// A byte's value text read to a byte, or none when it is no byte.
using ConfigByteValueReader = std::optional<std::uint8_t> (*)(std::string_view text);

struct ConfigByteList {
    std::optional<std::uint8_t> low; // an 8051 chip's single byte too
    std::optional<std::uint8_t> high;
    std::optional<std::uint8_t> extended;
};

enum class ConfigByteListFault {
    UnknownName,    // a name the form has no byte for
    NoExtendedByte, // "ext" or "extended" where the form has no extended byte
    Repeated,       // a byte given a second time; a second item of a single byte
    BadValue,       // a value the reader does not take
};

struct ConfigByteListError {
    ConfigByteListFault fault = ConfigByteListFault::UnknownName;
    std::string name; // the item's name as typed, in lower case; empty when it had none
};

// The items one by one, comma-separated, each "name=value" (a single byte may go unnamed); names in
// any letter case. Stops at the first item that does not read, with `error` saying why.
[[nodiscard]] std::optional<ConfigByteList> ParseConfigByteList(std::string_view text,
                                                                ConfigByteListForm form,
                                                                ConfigByteValueReader readValue,
                                                                ConfigByteListError& error);

} // namespace strizh::chips
