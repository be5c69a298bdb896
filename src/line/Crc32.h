#pragma once

#include <cstdint>
#include <span>

namespace strizh::line {

// The CRC-32 of zip, PNG and Ethernet (reflected polynomial 0xEDB88320, initial and final
// complement): Crc32("123456789") is 0xCBF43926.
[[nodiscard]] std::uint32_t Crc32(std::span<const std::uint8_t> bytes);

} // namespace strizh::line
