/*
 * Compares a memory image with the chip's EEPROM, or with its user page when the chip and the
 * switch select that. An empty image ends the operation before programming is enabled. The whole
 * area is read first and programming is left before the comparison, which then works on the
 * buffered bytes alone.
 */
#include "link/Transactions.h"
#include "operations/ChipMemoryReads.h"
#include "operations/EepromOperations.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "report/ReportBlocks.h"

namespace strizh::operations {

OperationResult CompareEeprom(link::AdapterLink& link, const chips::ChipModel& chip, bool userPageSwitch,
                              images::MemoryImage& eepromImage, report::ProgressSink& progress,
                              ButtonState& button) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    // A local object, so each return below ends its lifetime.
    const ButtonDisabled disabled(button);
    const TransferFailures failures(link);
    const bool userPage = UsesUserPage(chip, userPageSwitch);
    const int size = userPage ? chip.userPageBytes : chip.eepromBytes;
    images::LabelImage(eepromImage, size);
    // The user page is read in one go and counts as one step; EEPROM has one step for each whole
    // packet.
    progress.setRange(0, userPage ? 1 : size / link::kPacketBytes);
    report::ReportLine(link.log, lines::kComparing);
    if (eepromImage.isEmpty()) {
        report::ReportLine(link.log, lines::kImageEmpty);
        result.status = OperationStatus::Stopped;
        return result;
    }
    if (!link::ProgrammingEnable(link)) {
        // Checked before leaving programming, so a silent adapter gets no further command and its
        // silence is not reported as a refusal by the chip.
        if (StoppedBySilence(link, failures, result)) {
            return result;
        }
        link::LeaveProgramming(link);
        report::ReportEnableFailure(link.log, link.advice);
        result.status = OperationStatus::EnableRefused;
        result.failedTransfers = failures.count();
        return result;
    }
    ProgressStep(progress, 0);
    ChipBytes chipBytes;
    if (userPage) {
        chipBytes = ReadUserPage(link, chip);
        ProgressStep(progress, 1);
    } else {
        chipBytes = ReadEepromMemory(link, chip, size, &progress);
    }
    // Silence during the read returns without sending the leave command; the second check below
    // catches an adapter that falls silent at that command.
    if (StoppedBySilence(link, failures, result)) {
        ProgressEnd(progress);
        return result;
    }
    link::LeaveProgramming(link);
    ProgressEnd(progress);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    result.firstMismatch = FirstDifference(eepromImage, chipBytes);
    // Passed on beside the mismatch: `matched` depends only on what FirstDifference returns.
    result.firstUnread = chipBytes.firstUnread();
    result.matched = !result.firstMismatch.has_value();
    lines::ReportCompareResult(link.log, result.firstMismatch, link.advice);
    if (!result.firstMismatch) {
        ProgressEnd(progress);
    }
    result.status = OperationStatus::Completed;
    result.failedTransfers = failures.count();
    return result;
}

} // namespace strizh::operations
