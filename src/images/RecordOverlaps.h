#pragma once

#include "images/AddressRanges.h"
#include "images/MemoryImage.h"

#include <cstdint>
#include <optional>
#include <span>

namespace strizh::images {

// Before a record's bytes go into the image: the lowest address where they differ from what
// earlier records of the same file (`fileData`) stored there. Records that repeat the same bytes
// are no conflict. Addresses past what an image stores cannot be compared and are passed over.
[[nodiscard]] std::optional<std::uint64_t> FirstConflict(const MemoryImage& image,
                                                         const AddressRanges& fileData, std::uint64_t first,
                                                         std::span<const std::uint8_t> bytes);

// Keeps the lower of the two.
void NoteConflict(std::optional<std::uint64_t>& lowest, std::optional<std::uint64_t> found);

} // namespace strizh::images
