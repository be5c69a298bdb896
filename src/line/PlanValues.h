#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"
#include "operations/SignatureChecks.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The values an action or a check takes, as a job and the command line write them.
namespace strizh::line {

// "low=0xE1,high=0x99[,ext=0xFF]" for the AVR-compatible chips (ext exactly when the chip has an
// extended byte), and "0x1E" or "byte=0x1E" for the 8051 single byte.
[[nodiscard]] std::optional<chips::ConfigBytes>
ParseConfigValues(std::string_view text, const chips::ChipModel& chip, std::string& error);

// A lock byte that names one entry of each protection list: the AVR byte (0xFC), or the 8051 lock
// value as the read shows it (0x7, 0x6, 0x4, 0x0; 0xE4 reads as 0x4).
[[nodiscard]] std::optional<std::uint8_t> ParseLockValue(std::string_view text, const chips::ChipModel& chip,
                                                         std::string& error);

// Three bytes in the chip's order as six hex digits: "1E9403", "0x1E9403", "1E 94 03", "1e:94:03".
[[nodiscard]] std::optional<operations::Signature> ParseSignature(std::string_view text);

} // namespace strizh::line
