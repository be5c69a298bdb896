/*
 * Reads the whole Flash into an image, passing through the connection test, programming enable,
 * block reads and storing in that order. The image is labelled for the chip before the enable, so
 * that step has happened even when the enable is refused. Lost blocks do not end the read, but
 * adapter silence does.
 */
#include "link/Transactions.h"
#include "operations/ChipMemoryReads.h"
#include "operations/FlashOperations.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "report/ReportBlocks.h"

namespace strizh::operations {

OperationResult ReadFlash(link::AdapterLink& link, const chips::ChipModel& chip,
                          images::MemoryImage& flashImage, report::ProgressSink& progress,
                          ButtonState& button) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const ButtonDisabled disabled(button);
    const TransferFailures failures(link);
    report::ReportLine(link.log, lines::kReading);
    images::LabelImage(flashImage, chip.flashBytes);
    if (!link::ProgrammingEnable(link)) {
        if (StoppedBySilence(link, failures, result)) {
            return result;
        }
        report::ReportEnableFailure(link.log, link.advice);
        link::LeaveProgramming(link);
        result.status = OperationStatus::EnableRefused;
        result.failedTransfers = failures.count();
        return result;
    }
    // The range counts blocks, the unit in which ReadFlashMemory is given the bar to move.
    progress.setRange(0, FlashBlockCount(chip));
    const ChipBytes read = ReadFlashMemory(link, chip, progress);
    if (StoppedBySilence(link, failures, result)) {
        ProgressEnd(progress);
        return result; // the image keeps what it held: a part-read chip is no image of it
    }
    flashImage.putBytes(0, read.bytes);
    link::LeaveProgramming(link);
    ProgressEnd(progress);
    report::ReportLine(link.log, lines::kRead);
    result.firstUnread = read.firstUnread();
    // Completed can therefore still mean a partial read: callers must look at firstUnread as well
    // as the status.
    if (result.firstUnread) {
        link.log.append(lines::BlocksMissingLine(*result.firstUnread));
    }
    // A compare or write stops on an image marked empty, so the mark has to go once bytes are
    // stored.
    flashImage.setEmpty(false);
    flashImage.forgetFileFacts();
    result.status = OperationStatus::Completed;
    result.bytesRead = read.bytes.size();
    result.showImageWindow = true;
    result.failedTransfers = failures.count();
    return result;
}

} // namespace strizh::operations
