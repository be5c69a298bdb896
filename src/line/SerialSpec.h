#pragma once

#include <cstdint>

namespace strizh::line {

// Where a chip's serial number goes and which numbers follow (ADDR:LEN:START[:STEP] when typed).
struct SerialSpec {
    std::uint32_t address = 0;
    int length = 0;          // bytes, 1..8, little-endian
    std::uint64_t start = 0; // the first number, when no state file holds the next one
    std::uint64_t step = 1;
};

} // namespace strizh::line
