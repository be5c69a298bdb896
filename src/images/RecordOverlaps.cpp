/*
 * Compares a record's bytes with what earlier records of the same file stored, so a caller must
 * ask before it writes the record or adds its range.
 */
#include "images/RecordOverlaps.h"

#include <algorithm>

namespace strizh::images {

std::optional<std::uint64_t> FirstConflict(const MemoryImage& image, const AddressRanges& fileData,
                                           std::uint64_t first, std::span<const std::uint8_t> bytes) {
    // Cells outside `fileData` are not compared, so text left from an earlier file is no conflict.
    for (const AddressRanges::Range& part : fileData.overlapsWith(first, first + bytes.size())) {
        const std::uint64_t end = std::min<std::uint64_t>(part.end, MemoryImage::kAddressLimit);
        for (std::uint64_t address = part.first; address < end; ++address) {
            if (image.byteAt(static_cast<std::uint32_t>(address)) != bytes[address - first]) {
                return address;
            }
        }
    }
    return std::nullopt;
}

void NoteConflict(std::optional<std::uint64_t>& lowest, std::optional<std::uint64_t> found) {
    if (found && (!lowest || *found < *lowest)) {
        lowest = found;
    }
}

} // namespace strizh::images
