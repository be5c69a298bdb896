/*
 * Writes an image to the EEPROM or the user page, after checks that can stop it before anything is
 * programmed. The image may first be reloaded from its file; then the file check, the cell check
 * and the empty check run in turn. Past them, programming is enabled and one of three writers
 * runs: both halves of the user page, whole pages, or changed bytes only. The writers return
 * nothing and just stop when the link falls silent, so the caller tests for silence after them. A
 * requested compare starts only after programming mode has been left.
 */
#include "images/HexText.h"
#include "images/ImageFiles.h"
#include "link/Packets.h"
#include "link/Transactions.h"
#include "operations/ChipMemoryReads.h"
#include "operations/EepromOperations.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "operations/WriteChecks.h"
#include "report/ReportBlocks.h"

#include <array>

namespace strizh::operations {
namespace {

constexpr int kPageBytes = link::packets::kEepromPageBytes;
constexpr int kHalfBytes = link::packets::kUserArrayHalfBytes;

template <std::size_t N>
std::array<std::uint8_t, N> BytesFrom(const images::MemoryImage& image, std::uint32_t first) {
    std::array<std::uint8_t, N> bytes{};
    for (std::size_t i = 0; i < N; ++i) {
        bytes[i] = image.byteAt(first + static_cast<std::uint32_t>(i));
    }
    return bytes;
}

// Every byte, in 32-byte pages.
void WritePages(link::AdapterLink& link, const images::MemoryImage& image, int size,
                report::ProgressSink& progress) {
    // The step is also the chip address, so pages start at 0, 32, 64 and so on, and the bar counts
    // bytes, not pages.
    for (int a = 0; a < size; a += kPageBytes) {
        const auto page = BytesFrom<kPageBytes>(image, static_cast<std::uint32_t>(a));
        link::WriteEepromPage(link, static_cast<std::uint16_t>(a), page);
        ProgressStep(progress, a);
        if (link.silent) {
            return;
        }
    }
}

// What an emptied EEPROM holds, every block as if read.
ChipBytes ErasedBytes(const chips::ChipModel& chip, int size) {
    ChipBytes bytes;
    bytes.bytes.assign(static_cast<std::size_t>(size), chip.blankByte);
    // The division rounds up so that a last, partly filled block has its flag too: with 64-byte
    // blocks, 100 bytes would give 163 / 64 = 2 flags.
    bytes.blockReceived.assign(static_cast<std::size_t>((size + bytes.blockBytes - 1) / bytes.blockBytes), 1);
    return bytes;
}

// Only the bytes whose cell text is not exactly what the chip holds (the comparison is
// case-sensitive: a cell "ff" over a chip byte 0xFF is written again). A byte of a block whose
// reply never arrived is unknown and always sent.
void WriteChangedBytes(link::AdapterLink& link, const chips::ChipModel& chip,
                       const images::MemoryImage& image, int size, bool chipErased,
                       report::ProgressSink& progress) {
    // The read gets no progress sink because the bar's range is already set for the write loop
    // below.
    const ChipBytes chipBytes =
        chipErased ? ErasedBytes(chip, size) : ReadEepromMemory(link, chip, size, nullptr);
    for (int a = 0; a < size; ++a) {
        const auto address = static_cast<std::uint32_t>(a);
        // The received test must come first. The filler stored for a missing block could equal the
        // cell text, and the byte would then be skipped although the chip's content is unknown.
        if (!chipBytes.received(address) ||
            image.cellText(address) != images::FormatHexByte(chipBytes.bytes[address])) {
            link::WriteEepromByte(link, static_cast<std::uint16_t>(a), image.byteAt(address));
        }
        ProgressStep(progress, a);
        if (link.silent) {
            return;
        }
    }
}

void WriteUserPage(link::AdapterLink& link, const images::MemoryImage& image,
                   report::ProgressSink& progress) {
    // The first half takes cells 0 to 31 and the second takes cells 32 to 63.
    link::WriteUserArrayHalf(link, link::packets::kUserArrayFirstHalf, BytesFrom<kHalfBytes>(image, 0));
    link::WriteUserArrayHalf(link, link::packets::kUserArraySecondHalf,
                             BytesFrom<kHalfBytes>(image, kHalfBytes));
    ProgressStep(progress, 1);
}

} // namespace

OperationResult WriteEeprom(link::AdapterLink& link, const chips::ChipModel& chip,
                            images::MemoryImage& eepromImage, images::MemoryImage& flashImage,
                            const EepromWriteSwitches& switches, report::ProgressSink& progress,
                            const EepromWriteButtons& buttons) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const ButtonDisabled disabled(buttons.write);
    const TransferFailures failures(link);
    // Preset so that each return from the checks below reports Stopped without setting it again.
    result.status = OperationStatus::Stopped;
    const bool userPage = UsesUserPage(chip, switches.userPage);
    // This stays the EEPROM size in user-page mode too. There the reload is not run, and the file
    // check picks the user page's size itself.
    const int size = chip.eepromBytes;
    std::optional<images::ReloadResult> reload;
    // Edits made while the window is now hidden would be lost by a reload, so they count as the
    // content to write.
    const bool keepsEdits = !userPage && !switches.imageWindowVisible && eepromImage.editedSinceLoad();
    const KeptEditsNote note(link.log, keepsEdits);
    if (!userPage && !switches.imageWindowVisible && !keepsEdits) {
        reload = images::ReloadForWrite(eepromImage, flashImage, size, images::ImageKind::Eeprom, link.log);
    }
    if (const FileCheck check =
            CheckFileForWrite(link.log, eepromImage, chip, userPage ? chip.userPageBytes : size, reload);
        check.refusal != WriteRefusal::None) {
        result.refusal = check.refusal;
        result.firstPastChip = check.firstPastChip;
        return result;
    }
    // A cell that does not parse ends the operation here, before programming is enabled, so the
    // chip is not left half written.
    if (const auto invalid = images::FindInvalidCell(eepromImage)) {
        report::ReportLine(link.log, images::InvalidCellLine(*invalid));
        return result;
    }
    if (eepromImage.isEmpty()) {
        ReportImageEmpty(link.log, eepromImage);
        return result;
    }
    report::ReportLine(link.log, lines::kWriting);
    if (!link::ProgrammingEnable(link)) {
        if (StoppedBySilence(link, failures, result)) {
            return result;
        }
        link::LeaveProgramming(link);
        report::ReportEnableFailure(link.log, link.advice);
        result.status = OperationStatus::EnableRefused;
        result.failedTransfers = failures.count();
        return result;
    }
    if (userPage) {
        ProgressStart(progress, 1);
        WriteUserPage(link, eepromImage, progress);
    } else {
        progress.setRange(0, size);
        if (chip.isMcs51()) {
            WritePages(link, eepromImage, size, progress);
        } else {
            WriteChangedBytes(link, chip, eepromImage, size, switches.chipErased, progress);
        }
    }
    if (StoppedBySilence(link, failures, result)) {
        ProgressEnd(progress);
        return result;
    }
    report::ReportLine(link.log, lines::kWritten);
    if (failures.count() > 0) {
        link.log.append(lines::kExchangeErrors);
    }
    ProgressEnd(progress);
    link::LeaveProgramming(link);
    // Leaving programming mode is a transfer as well and may be the one that meets silence.
    // Without this second test the result would become Completed and a compare would start on a
    // silent adapter.
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    result.status = OperationStatus::Completed;
    if (switches.verifyAfter) {
        // The raw switch is passed on, since CompareEeprom works out the mode from the chip and
        // the switch again.
        const OperationResult verify =
            CompareEeprom(link, chip, switches.userPage, eepromImage, progress, buttons.compare);
        // The compare's status has its own field: a failed compare leaves the write itself
        // Completed.
        result.verify = verify.status;
        result.matched = verify.matched;
        result.firstMismatch = verify.firstMismatch;
        result.firstUnread = verify.firstUnread;
    }
    // Taken after the compare so that its failed transfers are counted too.
    result.failedTransfers = failures.count();
    return result;
}

} // namespace strizh::operations
