/*
 * Checks chip memory against an image only at the addresses that lie in given ranges. Both
 * compares run the same course: clip the ranges to the memory, turn them into whole blocks, read
 * those blocks in a programming session, then search the ranges for the first difference. A
 * StoppedBySilence check comes before any verdict, because it fills the result itself and the
 * caller must then return. ChipEraseEmptiesEeprom is a separate question to the chip, with a
 * session of its own.
 */
#include "operations/RangedCompare.h"

#include "link/Transactions.h"
#include "operations/ChipMemoryReads.h"
#include "operations/EepromOperations.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "report/ReportBlocks.h"

#include <algorithm>

namespace strizh::operations {
namespace {

using Parts = std::vector<images::AddressRanges::Range>;

constexpr std::uint8_t kEesaveBit = 0x08; // programmed (0): the erase keeps the EEPROM

// The blocks that hold an address of the parts, rising, each once.
std::vector<int> BlocksOf(const Parts& parts, int blockBytes) {
    // The parts must come in rising order and hold at least one address each. Starting after
    // blocks.back() keeps a block shared by two parts from being listed twice: with 64-byte
    // blocks, [10, 20) gives block 0, and [30, 70) then starts at max(0, 1) and adds only block 1.
    std::vector<int> blocks;
    for (const images::AddressRanges::Range& part : parts) {
        const auto first = static_cast<int>(part.first / static_cast<std::uint64_t>(blockBytes));
        // The end is exclusive, so the last address is end - 1: a part ending at 64 stays in block
        // 0 of 64-byte blocks.
        const auto last = static_cast<int>((part.end - 1) / static_cast<std::uint64_t>(blockBytes));
        for (int b = blocks.empty() ? first : std::max(first, blocks.back() + 1); b <= last; ++b) {
            blocks.push_back(b);
        }
    }
    return blocks;
}

// The first address of the parts whose text differs from the chip's byte, or whose block never arrived.
std::optional<std::uint32_t> FirstDifferenceIn(const images::MemoryImage& image, const ChipBytes& chipBytes,
                                               const Parts& parts) {
    const auto blockBytes = static_cast<std::uint32_t>(chipBytes.blockBytes);
    const std::span<const std::uint8_t> bytes(chipBytes.bytes);
    for (const images::AddressRanges::Range& part : parts) {
        const auto end = static_cast<std::uint32_t>(part.end);
        for (auto address = static_cast<std::uint32_t>(part.first); address < end;) {
            // Each step stops at the block border or the end of the part, since a reply arrives or
            // is lost by whole blocks. With 64-byte blocks, [10, 100) is checked as [10, 64) and
            // [64, 100).
            const std::uint32_t blockEnd = std::min(end, (address / blockBytes + 1) * blockBytes);
            // A lost block counts as a difference at its first address inside the part, so a
            // compare with gaps cannot match.
            if (!chipBytes.received(address)) {
                return address;
            }
            if (const auto differs =
                    image.firstTextDifference(address, bytes.subspan(address, blockEnd - address))) {
                return differs;
            }
            address = blockEnd;
        }
    }
    return std::nullopt;
}

std::uint64_t Addresses(const Parts& parts) {
    std::uint64_t count = 0;
    for (const images::AddressRanges::Range& part : parts) {
        count += part.end - part.first;
    }
    return count;
}

// Filled in before the read, so these fields tell what was asked for even when the adapter falls
// silent midway.
void Describe(RangedCompareResult& compare, const Parts& parts, const std::vector<int>& blocks,
              int blockBytes) {
    compare.bytesCompared = Addresses(parts);
    for (const int b : blocks) {
        compare.blocksRead.push_back(static_cast<std::uint32_t>(b * blockBytes));
    }
}

// A refused programming enable ends a compare before any data is exchanged.
bool EnableOrReport(link::AdapterLink& link, const TransferFailures& failures, OperationResult& result) {
    if (link::ProgrammingEnable(link)) {
        return true;
    }
    // Silence is tested first because it writes its own stop line and status; the refusal report
    // below is for an adapter that still answers.
    if (StoppedBySilence(link, failures, result)) {
        return false;
    }
    link::LeaveProgramming(link);
    report::ReportEnableFailure(link.log, link.advice);
    result.status = OperationStatus::EnableRefused;
    result.failedTransfers = failures.count();
    return false;
}

} // namespace

RangedCompareResult CompareFlashRanges(link::AdapterLink& link, const chips::ChipModel& chip,
                                       images::MemoryImage& flashImage, const images::AddressRanges& ranges,
                                       report::ProgressSink& progress, ButtonState& button) {
    RangedCompareResult compare;
    OperationResult& result = compare.result;
    // Set before the first early return, so the size of the memory is known even without a
    // connection.
    compare.memoryBlocks = FlashBlockCount(chip);
    if (!RequireConnection(link)) {
        return compare;
    }
    const ButtonDisabled disabled(button);
    // Declared after the button guard and so destroyed before it: the link's failure run is closed
    // by the time the button is enabled again.
    const TransferFailures failures(link);
    link.log.clear();
    images::SetExtent(flashImage, chip.flashBytes);
    if (flashImage.isEmpty()) {
        report::ReportLine(link.log, lines::kImageEmpty);
        result.status = OperationStatus::Stopped;
        return compare;
    }
    if (!EnableOrReport(link, failures, result)) {
        return compare;
    }
    // Clipping to the memory keeps every later address inside the bytes read from the chip.
    const Parts parts = ranges.overlapsWith(0, static_cast<std::uint64_t>(chip.flashBytes));
    const int blockBytes = FlashBlockBytes(chip);
    const std::vector<int> blocks = BlocksOf(parts, blockBytes);
    Describe(compare, parts, blocks, blockBytes);
    report::ReportLine(link.log, lines::kComparingFlash);
    ProgressStep(progress, 0);
    progress.setRange(0, static_cast<int>(blocks.size()));
    const ChipBytes chipBytes = ReadFlashBlocks(link, chip, blocks, progress);
    // Checked before the search; otherwise blocks that were never asked for after the silence
    // would be reported as a mismatch.
    if (StoppedBySilence(link, failures, result)) {
        ProgressEnd(progress);
        return compare;
    }
    result.firstMismatch = FirstDifferenceIn(flashImage, chipBytes, parts);
    result.matched = !result.firstMismatch.has_value();
    link::LeaveProgramming(link);
    lines::ReportCompareResult(link.log, result.firstMismatch, link.advice);
    ProgressEnd(progress);
    result.status = OperationStatus::Completed;
    result.failedTransfers = failures.count();
    return compare;
}

// Unlike the Flash compare, this one does not clear the log itself, and it leaves programming mode
// before it searches for a difference.
RangedCompareResult CompareEepromRanges(link::AdapterLink& link, const chips::ChipModel& chip,
                                        bool userPageSwitch, images::MemoryImage& eepromImage,
                                        const images::AddressRanges& ranges, report::ProgressSink& progress,
                                        ButtonState& button) {
    RangedCompareResult compare;
    OperationResult& result = compare.result;
    const bool userPage = UsesUserPage(chip, userPageSwitch);
    const int size = userPage ? chip.userPageBytes : chip.eepromBytes;
    compare.memoryBlocks = userPage ? 1 : size / link::kPacketBytes;
    if (!RequireConnection(link)) {
        return compare;
    }
    const ButtonDisabled disabled(button);
    const TransferFailures failures(link);
    images::LabelImage(eepromImage, size);
    const Parts parts = ranges.overlapsWith(0, static_cast<std::uint64_t>(size));
    // The user page is read whole, so it is block 0 even when no range touches it; the search
    // still looks only at the parts.
    const std::vector<int> blocks = userPage ? std::vector<int>{0} : BlocksOf(parts, link::kPacketBytes);
    progress.setRange(0, static_cast<int>(blocks.size()));
    report::ReportLine(link.log, lines::kComparing);
    if (eepromImage.isEmpty()) {
        report::ReportLine(link.log, lines::kImageEmpty);
        result.status = OperationStatus::Stopped;
        return compare;
    }
    if (!EnableOrReport(link, failures, result)) {
        return compare;
    }
    Describe(compare, parts, blocks, link::kPacketBytes);
    ProgressStep(progress, 0);
    ChipBytes chipBytes;
    if (userPage) {
        chipBytes = ReadUserPage(link, chip);
        // ReadUserPage takes no progress sink, so its single step is made here.
        ProgressStep(progress, 1);
    } else {
        chipBytes = ReadEepromBlocks(link, chip, size, blocks, progress);
    }
    if (StoppedBySilence(link, failures, result)) {
        ProgressEnd(progress);
        return compare;
    }
    link::LeaveProgramming(link);
    ProgressEnd(progress);
    // Asked again because the link may fall silent while leaving programming mode. The progress
    // has been ended already, so this exit does not end it a second time.
    if (StoppedBySilence(link, failures, result)) {
        return compare;
    }
    result.firstMismatch = FirstDifferenceIn(eepromImage, chipBytes, parts);
    result.matched = !result.firstMismatch.has_value();
    lines::ReportCompareResult(link.log, result.firstMismatch, link.advice);
    result.status = OperationStatus::Completed;
    result.failedTransfers = failures.count();
    return compare;
}

bool ChipEraseEmptiesEeprom(link::AdapterLink& link, const chips::ChipModel& chip) {
    if (chip.isMcs51() || !link.connected) {
        return false;
    }
    // The count is not read here; the object is needed to mark the run on the link, and it nests
    // harmlessly inside an operation that already has one.
    const TransferFailures failures(link);
    if (!link::ProgrammingEnable(link)) {
        // The session is closed on this path too, and the false returned looks the same to the
        // caller as a chip that keeps its EEPROM.
        link::LeaveProgramming(link);
        return false;
    }
    const link::ByteReply high = link::ReadHighConfigByte(link);
    link::LeaveProgramming(link);
    // A set bit means unprogrammed: 0xD9 & 0x08 is 0x08, so the erase empties the EEPROM; 0xD1 &
    // 0x08 is 0, so it keeps it.
    return high.received && (high.value & kEesaveBit) != 0;
}

} // namespace strizh::operations
