#pragma once

#include "images/MemoryImage.h"
#include "line/SerialSpec.h"

#include <cstdint>
#include <optional>

// Serial numbers of production mode: where a number goes in the image. The sequence that hands
// them out is SerialSequence.
namespace strizh::line {

// Whether the number fits the spec's length in bytes.
[[nodiscard]] bool SerialFits(const SerialSpec& spec, std::uint64_t number);

// Puts the number into the image's cells from the spec's address on, least significant byte
// first, `length` bytes.
void PutSerial(images::MemoryImage& image, const SerialSpec& spec, std::uint64_t number);

} // namespace strizh::line
