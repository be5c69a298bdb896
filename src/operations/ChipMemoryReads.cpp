/*
 * Reads flash, EEPROM and the user page block by block into a ChipBytes, which keeps the data next
 * to one received flag per block. Each reader sizes the buffer with EmptyRead, then fills it
 * through StoreBlock or the AVR reader, which set the flags. A link that falls silent ends the
 * loop early, and the flags of the blocks not reached stay 0. FirstDifference relies on those
 * flags to compare an image only as far as the data really came from the chip.
 */
#include "operations/ChipMemoryReads.h"

#include "link/Packets.h"
#include "link/Transactions.h"

#include <algorithm>

namespace strizh::operations {
namespace {

constexpr int kReplyBytes = link::kPacketBytes;
constexpr int kAvrFlashBlockBytes = 2 * kReplyBytes; // 64 words

// The flag count is rounded up so that a partial last block has a flag too: 100 bytes in blocks of
// 64 give (100 + 63) / 64 = 2 flags. blockBytes must not be 0.
ChipBytes EmptyRead(int size, int blockBytes) {
    ChipBytes read;
    read.bytes.assign(static_cast<std::size_t>(size), 0);
    read.blockBytes = blockBytes;
    read.blockReceived.assign(static_cast<std::size_t>((size + blockBytes - 1) / blockBytes), 0);
    return read;
}

// Writes one 64-byte reply at block * blockBytes, so block 3 of a 64-byte layout starts at byte
// 192. There is no bounds check: the buffer must have room for a whole reply from there.
void StoreBlock(ChipBytes& read, const chips::ChipModel& chip, int block, const link::BlockReply& reply) {
    const auto first = read.bytes.begin() + static_cast<std::ptrdiff_t>(block) * read.blockBytes;
    if (reply.received) {
        std::copy(reply.bytes.begin(), reply.bytes.end(), first);
    } else {
        std::fill_n(first, kReplyBytes, chip.blankByte);
    }
    read.blockReceived[static_cast<std::size_t>(block)] = reply.received ? 1 : 0;
}

// Block b of an 8051-compatible chip's program memory: 64 bytes in one exchange.
void ReadMcs51FlashBlock(link::AdapterLink& link, const chips::ChipModel& chip, ChipBytes& read, int b) {
    const auto address = static_cast<std::uint16_t>(b * kReplyBytes);
    StoreBlock(read, chip, b, link::ReadFlashBlock(link, link::packets::kFlashLowBytes, address));
}

// Block b of an AVR-compatible chip's program memory: the low and then the high bytes of 64 words.
void ReadAvrFlashBlock(link::AdapterLink& link, const chips::ChipModel& chip, ChipBytes& read, int b) {
    // The chip is addressed in words here but the buffer in bytes: block 2 asks for word 128 and
    // is stored from byte 256.
    const auto wordAddress = static_cast<std::uint16_t>(b * kReplyBytes);
    const link::BlockReply low = link::ReadFlashBlock(link, link::packets::kFlashLowBytes, wordAddress);
    const link::BlockReply high = link::ReadFlashBlock(link, link::packets::kFlashHighBytes, wordAddress);
    // Both halves must arrive. With one missing, half of every word would be unknown, so the whole
    // 128-byte block is filled with the blank value and flagged as not received.
    const bool received = low.received && high.received;
    auto out = read.bytes.begin() + static_cast<std::ptrdiff_t>(b) * kAvrFlashBlockBytes;
    for (int k = 0; k < kReplyBytes; ++k) {
        *out++ = received ? low.bytes[static_cast<std::size_t>(k)] : chip.blankByte;
        *out++ = received ? high.bytes[static_cast<std::size_t>(k)] : chip.blankByte;
    }
    read.blockReceived[static_cast<std::size_t>(b)] = received ? 1 : 0;
}

} // namespace

// The address must lie inside the memory, as the index is not checked. With 64-byte blocks,
// address 130 looks up flag 2.
bool ChipBytes::received(std::uint32_t address) const {
    return blockReceived[address / static_cast<std::uint32_t>(blockBytes)] != 0;
}

std::optional<std::uint32_t> ChipBytes::firstUnread() const {
    const auto missing = std::find(blockReceived.begin(), blockReceived.end(), 0);
    if (missing == blockReceived.end()) {
        return std::nullopt;
    }
    // With 128-byte blocks and flags 1, 1, 0 the result is 2 * 128 = 256.
    return static_cast<std::uint32_t>(missing - blockReceived.begin()) *
           static_cast<std::uint32_t>(blockBytes);
}

// Must agree with the stride the two flash block readers use, because ReadFlashBlocks lays out its
// buffer by this value.
int FlashBlockBytes(const chips::ChipModel& chip) {
    return chip.isMcs51() ? kReplyBytes : kAvrFlashBlockBytes;
}

int FlashBlockCount(const chips::ChipModel& chip) {
    return chip.flashBytes / (chip.isMcs51() ? kReplyBytes : kAvrFlashBlockBytes);
}

ChipBytes ReadFlashMemory(link::AdapterLink& link, const chips::ChipModel& chip,
                          report::ProgressSink& progress) {
    const int blocks = FlashBlockCount(chip);
    if (chip.isMcs51()) {
        ChipBytes read = EmptyRead(chip.flashBytes, kReplyBytes);
        for (int b = 0; b < blocks; ++b) {
            ReadMcs51FlashBlock(link, chip, read, b);
            progress.setPosition(b);
            // Checked after the block is stored, so the exchange that met the silence is still
            // recorded. Stopping here spares an exchange for each remaining block.
            if (link.silent) {
                break;
            }
        }
        return read;
    }
    ChipBytes read = EmptyRead(chip.flashBytes, kAvrFlashBlockBytes);
    for (int b = 0; b < blocks; ++b) {
        ReadAvrFlashBlock(link, chip, read, b);
        progress.setPosition(b);
        if (link.silent) {
            break;
        }
    }
    return read;
}

ChipBytes ReadEepromMemory(link::AdapterLink& link, const chips::ChipModel& chip, int size,
                           report::ProgressSink* progress) {
    ChipBytes read = EmptyRead(size, kReplyBytes);
    const int blocks = size / kReplyBytes;
    for (int b = 0; b < blocks; ++b) {
        StoreBlock(read, chip, b, link::ReadEepromBlock(link, static_cast<std::uint16_t>(b * kReplyBytes)));
        if (progress != nullptr) {
            progress->setPosition(b);
        }
        if (link.silent) {
            break;
        }
    }
    return read;
}

ChipBytes ReadFlashBlocks(link::AdapterLink& link, const chips::ChipModel& chip, std::span<const int> blocks,
                          report::ProgressSink& progress) {
    ChipBytes read = EmptyRead(chip.flashBytes, FlashBlockBytes(chip));
    // EmptyRead leaves zeros, and blocks nobody asked for are never stored, so they get the blank
    // value beforehand.
    std::fill(read.bytes.begin(), read.bytes.end(), chip.blankByte);
    int done = 0;
    for (const int b : blocks) {
        if (chip.isMcs51()) {
            ReadMcs51FlashBlock(link, chip, read, b);
        } else {
            ReadAvrFlashBlock(link, chip, read, b);
        }
        // Counts finished blocks, not block numbers: asking for blocks 2 and 5 moves the progress
        // to 1 and then 2.
        progress.setPosition(++done);
        if (link.silent) {
            break;
        }
    }
    return read;
}

ChipBytes ReadEepromBlocks(link::AdapterLink& link, const chips::ChipModel& chip, int size,
                           std::span<const int> blocks, report::ProgressSink& progress) {
    ChipBytes read = EmptyRead(size, kReplyBytes);
    std::fill(read.bytes.begin(), read.bytes.end(), chip.blankByte);
    int done = 0;
    for (const int b : blocks) {
        StoreBlock(read, chip, b, link::ReadEepromBlock(link, static_cast<std::uint16_t>(b * kReplyBytes)));
        progress.setPosition(++done);
        if (link.silent) {
            break;
        }
    }
    return read;
}

ChipBytes ReadUserPage(link::AdapterLink& link, const chips::ChipModel& chip) {
    ChipBytes read = EmptyRead(kReplyBytes, kReplyBytes);
    StoreBlock(read, chip, 0, link::ReadUserArray(link));
    return read;
}

std::optional<std::uint32_t> FirstDifference(const images::MemoryImage& image, const ChipBytes& chip) {
    const auto size = static_cast<std::uint32_t>(chip.bytes.size());
    // Only the prefix before the first missing block is compared, so filler bytes cannot pass for
    // a match. If block 3 of 64-byte blocks is missing, checked is 192.
    const std::uint32_t checked = std::min(size, chip.firstUnread().value_or(size));
    if (const auto differs = image.firstTextDifference(0, std::span(chip.bytes).first(checked))) {
        return differs;
    }
    // The received prefix matches, so the first missing address is itself the difference. An
    // earlier real mismatch has already been returned above.
    if (checked < size) {
        return checked;
    }
    return std::nullopt;
}

} // namespace strizh::operations
