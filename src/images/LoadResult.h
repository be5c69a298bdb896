#pragma once

#include "images/AddressRanges.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace strizh::images {

// What a file load did, besides its log lines.
struct LoadResult {
    // False when the file could not be opened or could not be read to its end.
    bool fileRead = false;
    // Bytes put into the image, a byte written twice counted twice.
    std::size_t bytesStored = 0;
    // HEX lines that were no readable record and were skipped.
    std::size_t badLines = 0;
    // The first address of data that was left out because it lies past what the image may hold
    // (16 MiB for HEX files, the largest catalogue capacity for binary files).
    std::optional<std::uint64_t> firstDroppedAddress;
    // Every address the file held data for, stored or left out.
    AddressRanges data;

    [[nodiscard]] bool clean() const { return fileRead && badLines == 0 && !firstDroppedAddress; }
};

} // namespace strizh::images
