/*
 * Compares the Flash image with the chip in three stages: check that there is an image, read the
 * whole memory, then look for the first difference. An empty image ends the operation before
 * programming is enabled. Only a read that ends without adapter silence reaches the comparison, so
 * matched and firstMismatch are not set on the earlier returns.
 */
#include "link/Transactions.h"
#include "operations/ChipMemoryReads.h"
#include "operations/FlashOperations.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "report/ReportBlocks.h"

namespace strizh::operations {

OperationResult CompareFlash(link::AdapterLink& link, const chips::ChipModel& chip,
                             images::MemoryImage& flashImage, report::ProgressSink& progress,
                             ButtonState& button) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const ButtonDisabled disabled(button);
    const TransferFailures failures(link);
    link.log.clear();
    images::SetExtent(flashImage, chip.flashBytes);
    if (flashImage.isEmpty()) {
        report::ReportLine(link.log, lines::kImageEmpty);
        result.status = OperationStatus::Stopped;
        return result;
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
    report::ReportLine(link.log, lines::kComparingFlash);
    // The position goes back to 0 before the range changes, so an old position is not left outside
    // a smaller new range.
    ProgressStep(progress, 0);
    progress.setRange(0, FlashBlockCount(chip));
    const ChipBytes chipBytes = ReadFlashMemory(link, chip, progress);
    if (StoppedBySilence(link, failures, result)) {
        ProgressEnd(progress);
        return result;
    }
    // The whole memory is read before comparing, so the transfers are not interleaved with it.
    result.firstMismatch = FirstDifference(flashImage, chipBytes);
    // Kept beside the mismatch so that a caller can tell a block that never arrived from bytes
    // that really differ.
    result.firstUnread = chipBytes.firstUnread();
    // No difference found means a match; a mismatch at address 0 still counts, as the optional is
    // tested and not its value.
    result.matched = !result.firstMismatch.has_value();
    link::LeaveProgramming(link);
    lines::ReportCompareResult(link.log, result.firstMismatch, link.advice);
    ProgressEnd(progress);
    result.status = OperationStatus::Completed;
    result.failedTransfers = failures.count();
    return result;
}

} // namespace strizh::operations
