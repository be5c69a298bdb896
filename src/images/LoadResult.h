#pragma once

#include "images/AddressRanges.h"
#include "images/ElfTarget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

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
    // The lowest address that two records of the file give different bytes (Intel HEX, S-records).
    std::optional<std::uint64_t> firstConflict;
    // Every address the file held data for, stored or left out.
    AddressRanges data;
    // Why a file of a known format cannot be used at all (an ELF file for another machine); empty
    // otherwise. Nothing of such a file is stored.
    std::string refusal;
    // The chip an ELF file was built for.
    std::optional<ElfTarget> elfTarget;
    // The SHA-256 of the bytes read, as 64 hex digits, when the file was read to its end.
    std::string sha256;

    [[nodiscard]] bool clean() const {
        return fileRead && badLines == 0 && !firstDroppedAddress && !firstConflict && refusal.empty();
    }
};

} // namespace strizh::images
