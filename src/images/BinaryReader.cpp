/*
 * Loads a raw file byte by byte from address 0, hashing it on the way, and reports what was
 * stored, what was dropped and whether the file could be read.
 */
#include "images/BinaryReader.h"

#include "chips/ChipModel.h"
#include "images/FilePieces.h"
#include "images/ImageFileLines.h"
#include "images/Sha256.h"

#include <algorithm>

namespace strizh::images {

int LargestCatalogueCapacity() {
    int largest = 0;
    for (const chips::ChipModel& chip : chips::chipCatalogue()) {
        largest = std::max({largest, chip.flashBytes, chip.eepromBytes, chip.userPageBytes});
    }
    return largest;
}

LoadResult LoadBinary(MemoryImage& image, const std::string& path, int capacity, report::OperatorLog& log) {
    SetExtent(image, capacity);
    const auto limit = static_cast<std::uint32_t>(LargestCatalogueCapacity());
    LoadResult result;
    std::uint32_t address = 0;
    Sha256 sum;
    const PiecesRead read = ReadFileInPieces(path, [&](std::string_view piece) {
        sum.update(piece);
        for (const char c : piece) {
            if (address >= limit) {
                result.firstDroppedAddress = address;
                return false; // the rest of the file is not read at all
            }
            image.putByte(address++, static_cast<std::uint8_t>(c));
        }
        return true;
    });
    result.bytesStored = address;
    // An empty file adds nothing here, since the range [0, 0) is empty.
    result.data.add(0, address);
    if (result.firstDroppedAddress) {
        // One address past the limit records that the file went on; how far is unknown, because
        // reading stopped there.
        result.data.add(*result.firstDroppedAddress, *result.firstDroppedAddress + 1);
    }
    // Stopping at the limit is not a failure to read, but it leaves the hash unset, as the sum
    // does not cover the whole file.
    result.fileRead = read != PiecesRead::Failed;
    if (read == PiecesRead::Complete) {
        result.sha256 = sum.finishHex();
    }
    if (!result.fileRead) {
        report::ReportLine(log, UnreadableFileLine(path));
    }
    return result;
}

} // namespace strizh::images
