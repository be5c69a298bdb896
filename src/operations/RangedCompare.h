#pragma once

#include "chips/ChipModel.h"
#include "images/AddressRanges.h"
#include "images/MemoryImage.h"
#include "link/AdapterLink.h"
#include "operations/OperationResult.h"
#include "report/ProgressSink.h"

#include <cstdint>
#include <vector>

// Compares only the addresses a file holds data for. It proves the chip right only where the rest of
// the memory is known, after an erase in the same run, for instance; the whole-memory compares stay
// CompareFlash and CompareEeprom.
namespace strizh::operations {

struct RangedCompareResult {
    // As the whole compare's: status, matched, the first address in the ranges that differs (or
    // lies in a block whose reply never arrived), the failed transfers.
    OperationResult result;
    std::vector<std::uint32_t> blocksRead; // the first address of each block asked for, rising
    int memoryBlocks = 0;                  // the blocks of the whole memory
    std::uint64_t bytesCompared = 0;       // the addresses in the ranges, within the memory
};

// Reads only the blocks of the program memory that hold an address of `ranges` (addresses past the
// memory are left out) and compares those addresses with the image's texts, with the log lines
// and the progress of CompareFlash. Empty ranges compare nothing and match.
RangedCompareResult CompareFlashRanges(link::AdapterLink& link, const chips::ChipModel& chip,
                                       images::MemoryImage& flashImage, const images::AddressRanges& ranges,
                                       report::ProgressSink& progress, ButtonState& button);

// The same for the EEPROM, or the user page where UsesUserPage says so (one exchange reads all of
// it), with the log lines of CompareEeprom.
RangedCompareResult CompareEepromRanges(link::AdapterLink& link, const chips::ChipModel& chip,
                                        bool userPageSwitch, images::MemoryImage& eepromImage,
                                        const images::AddressRanges& ranges, report::ProgressSink& progress,
                                        ButtonState& button);

// Whether a chip erase empties the EEPROM as well as the Flash: on an AVR-compatible chip whose
// EESAVE (bit 3 of the high configuration byte) is unprogrammed, read in a programming session of
// its own. False when it keeps it, when the byte never arrived, and on the 8051-compatible chips,
// whose erase is not counted on for the EEPROM and the user page.
[[nodiscard]] bool ChipEraseEmptiesEeprom(link::AdapterLink& link, const chips::ChipModel& chip);

} // namespace strizh::operations
