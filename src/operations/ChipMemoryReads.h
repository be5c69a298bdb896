#pragma once

#include "chips/ChipModel.h"
#include "images/MemoryImage.h"
#include "link/AdapterLink.h"
#include "report/ProgressSink.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// Whole-memory reads shared by the read, compare and write operations.
namespace strizh::operations {

// A memory as read from the chip. A block whose reply never arrived holds the chip's erased
// value, never what an earlier block left behind, and is marked as not received.
struct ChipBytes {
    std::vector<std::uint8_t> bytes;
    int blockBytes = 64;
    std::vector<char> blockReceived; // one flag per block

    [[nodiscard]] bool received(std::uint32_t address) const;
    // The first address of the first block not received.
    [[nodiscard]] std::optional<std::uint32_t> firstUnread() const;
};

// Every block of the program memory by the family's scheme: on the AVR-compatible chips the
// low and then the high bytes of 64 words, on the 8051-compatible chips 64 bytes. The progress
// moves to b after block b; its range is the caller's.
ChipBytes ReadFlashMemory(link::AdapterLink& link, const chips::ChipModel& chip,
                          report::ProgressSink& progress);
[[nodiscard]] int FlashBlockCount(const chips::ChipModel& chip);

// `size` bytes of EEPROM in 64-byte blocks; the progress, when given, moves to b after block b.
ChipBytes ReadEepromMemory(link::AdapterLink& link, const chips::ChipModel& chip, int size,
                           report::ProgressSink* progress);

// Only the given blocks (indices in rising order) of the program memory or of `size` bytes of
// EEPROM, each as the whole-memory read reads it; every other block is left erased and marked as
// not received. The progress moves to i + 1 after the i-th block asked for; its range is the caller's.
ChipBytes ReadFlashBlocks(link::AdapterLink& link, const chips::ChipModel& chip, std::span<const int> blocks,
                          report::ProgressSink& progress);
ChipBytes ReadEepromBlocks(link::AdapterLink& link, const chips::ChipModel& chip, int size,
                           std::span<const int> blocks, report::ProgressSink& progress);
// The bytes of one block of the program memory: 128 on the AVR-compatible chips, 64 on the others.
[[nodiscard]] int FlashBlockBytes(const chips::ChipModel& chip);

// The 64-byte user page of an 8051-compatible chip, in one exchange.
ChipBytes ReadUserPage(link::AdapterLink& link, const chips::ChipModel& chip);

// The first address whose cell text, with its letters made upper-case, is not the chip byte as
// two upper-case digits; an address that was not received counts as differing. A single digit or
// an empty cell differs from every byte.
[[nodiscard]] std::optional<std::uint32_t> FirstDifference(const images::MemoryImage& image,
                                                           const ChipBytes& chip);

} // namespace strizh::operations
