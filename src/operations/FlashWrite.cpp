#include "images/ImageFiles.h"
#include "link/Transactions.h"
#include "operations/FlashOperations.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "operations/WriteChecks.h"
#include "report/ReportBlocks.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace strizh::operations {
namespace {

// The AVR-compatible chips skip a page that holds nothing but the erased value; the 8051-compatible
// ones only where their Flash is known to hold that value already.
bool SkipsBlankPages(const chips::ChipModel& chip, const FlashWriteSwitches& switches) {
    return !chip.isMcs51() || switches.skipErasedPages;
}

// The page runs in write order; a chip that splits its Flash by boot size reads its high
// configuration byte first to learn the split. None when that byte never arrived: a guessed split
// would send pages to the wrong addresses.
std::optional<std::vector<chips::FlashPageRun>> PagePlan(link::AdapterLink& link,
                                                         const chips::ChipModel& chip) {
    std::uint8_t highConfigByte = 0;
    if (chip.splitsFlashByBootSize) {
        const link::ByteReply high = link::ReadHighConfigByte(link);
        if (!high.received) {
            return std::nullopt;
        }
        highConfigByte = high.value;
    }
    return chips::FlashPagePlan(chip, highConfigByte);
}

// Pages whose loading failed are not written: the adapter's page buffer does not hold them. They
// are counted in the result; a page write whose own transfer failed shows in the verify.
void WritePages(link::AdapterLink& link, const chips::ChipModel& chip, const images::MemoryImage& image,
                const std::vector<chips::FlashPageRun>& plan, bool skipBlank, report::ProgressSink& progress,
                OperationResult& result) {
    std::vector<std::uint8_t> page;
    for (const chips::FlashPageRun& run : plan) {
        if (link.silent) {
            return;
        }
        ProgressStart(progress, run.pageCount);
        page.resize(static_cast<std::size_t>(run.pageBytes));
        for (int p = 0; p < run.pageCount; ++p) {
            const auto first = static_cast<std::uint32_t>(run.firstAddress + p * run.pageBytes);
            image.copyBytes(first, page);
            const bool blank =
                std::all_of(page.begin(), page.end(), [&](std::uint8_t b) { return b == chip.blankByte; });
            if (!(blank && skipBlank)) {
                const link::PageLoad load = link::LoadFlashPage(link, run.pageLoadCode, page);
                if (load.loaded) {
                    link::WriteFlashPage(link, static_cast<std::uint16_t>(p));
                } else {
                    ++result.pagesNotWritten;
                    if (!result.firstUnwritten) {
                        result.firstUnwritten = first;
                    }
                }
            }
            ProgressStep(progress, p);
            if (link.silent) {
                return;
            }
        }
    }
}

} // namespace

OperationResult WriteFlash(link::AdapterLink& link, const chips::ChipModel& chip,
                           images::MemoryImage& flashImage, images::MemoryImage& eepromImage,
                           const FlashWriteSwitches& switches, report::ProgressSink& progress,
                           const FlashWriteButtons& buttons) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const ButtonDisabled disabled(buttons.write);
    const TransferFailures failures(link);
    result.status = OperationStatus::Stopped;
    std::optional<images::ReloadResult> reload;
    // The hidden window's edits are what the operator wants written, not the file under them.
    const KeptEditsNote note(link.log, !switches.imageWindowVisible && flashImage.editedSinceLoad());
    if (!switches.imageWindowVisible && !flashImage.editedSinceLoad()) {
        reload = images::ReloadForWrite(flashImage, eepromImage, chip.flashBytes, images::ImageKind::Flash,
                                        link.log);
    }
    if (const FileCheck check = CheckFileForWrite(link.log, flashImage, chip, chip.flashBytes, reload);
        check.refusal != WriteRefusal::None) {
        result.refusal = check.refusal;
        result.firstPastChip = check.firstPastChip;
        return result;
    }
    if (const auto invalid = images::FindInvalidCell(flashImage)) {
        report::ReportLine(link.log, images::InvalidCellLine(*invalid));
        return result;
    }
    report::ReportLine(link.log, lines::kWriting);
    if (flashImage.isEmpty()) {
        ReportImageEmpty(link.log, flashImage);
        return result;
    }
    if (switches.eraseFirst) {
        const OperationResult erase = EraseChip(link, chip, progress, buttons.erase);
        if (erase.status == OperationStatus::AdapterSilent) {
            // The erase's lines end with the stop line already.
            result.status = erase.status;
            result.adapterGone = erase.adapterGone;
            result.failedTransfers = failures.count();
            return result;
        }
        if (erase.status == OperationStatus::Stopped) {
            // The chip was not erased (an older ЛМ101 off its RC oscillator, or one whose clock
            // source never arrived): pages programmed over its old contents would not hold the
            // image, so nothing is written. The erase's lines say why; the last one says what it meant.
            link.log.append(lines::kFlashNotProgrammed);
            result.refusal = WriteRefusal::NotErased;
            result.failedTransfers = failures.count();
            return result;
        }
    }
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
    const auto plan = PagePlan(link, chip);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    if (!plan) {
        // Nothing was written: the error line stays under "Программирование..." and no verify runs.
        link::LeaveProgramming(link);
        result.failedTransfers = failures.count();
        return result;
    }
    WritePages(link, chip, flashImage, *plan, SkipsBlankPages(chip, switches), progress, result);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    link::LeaveProgramming(link);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    report::ReportLine(link.log, lines::kWritten);
    if (failures.count() > 0) {
        link.log.append(lines::kExchangeErrors);
    }
    if (result.firstUnwritten) {
        link.log.append(lines::PagesNotWrittenLine(*result.firstUnwritten));
    }
    ProgressEnd(progress);
    result.status = OperationStatus::Completed;
    if (switches.verifyAfter) {
        const OperationResult verify = CompareFlash(link, chip, flashImage, progress, buttons.compare);
        result.verify = verify.status;
        result.matched = verify.matched;
        result.firstMismatch = verify.firstMismatch;
        result.firstUnread = verify.firstUnread;
    }
    result.failedTransfers = failures.count();
    return result;
}

} // namespace strizh::operations
