/*
 * Runs one fixed sequence for both memories: connection test, programming enable, block reads,
 * then storing the bytes and filling the result. The button and failure-count objects are made
 * after the connection test, so they cover every later return. Bytes go into the image only once
 * the read has ended with the adapter still answering.
 */
#include "link/Transactions.h"
#include "operations/ChipMemoryReads.h"
#include "operations/EepromOperations.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "report/ReportBlocks.h"

namespace strizh::operations {

bool UsesUserPage(const chips::ChipModel& chip, bool userPageSwitch) {
    return userPageSwitch && chip.hasUserPage();
}

OperationResult ReadEeprom(link::AdapterLink& link, const chips::ChipModel& chip, bool userPageSwitch,
                           images::MemoryImage& eepromImage, report::ProgressSink& progress,
                           ButtonState& button) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const ButtonDisabled disabled(button);
    const TransferFailures failures(link);
    const bool userPage = UsesUserPage(chip, userPageSwitch);
    const int size = userPage ? chip.userPageBytes : chip.eepromBytes;
    // The user page has no file of its own: a later write must not reload an EEPROM file over it.
    if (userPage) {
        eepromImage.setFileName({});
    }
    progress.setRange(0, userPage ? 1 : size / link::kPacketBytes);
    report::ReportLine(link.log, lines::kReading);
    images::LabelImage(eepromImage, size);
    // A failed enable has two causes. Silence is sorted out first, because the refusal path goes
    // on to send LeaveProgramming.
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
    const ChipBytes read =
        userPage ? ReadUserPage(link, chip) : ReadEepromMemory(link, chip, size, &progress);
    if (StoppedBySilence(link, failures, result)) {
        ProgressEnd(progress);
        return result;
    }
    eepromImage.putBytes(0, read.bytes);
    link::LeaveProgramming(link);
    ProgressEnd(progress);
    report::ReportLine(link.log, lines::kRead);
    result.firstUnread = read.firstUnread();
    // This tests the optional, not the address in it, so a missing block at address 0 is reported
    // too.
    if (result.firstUnread) {
        link.log.append(lines::BlocksMissingLine(*result.firstUnread));
    }
    eepromImage.setEmpty(false);
    eepromImage.forgetFileFacts();
    if (userPage) {
        eepromImage.setFileName({});
    }
    result.status = OperationStatus::Completed;
    // This is the size of the stored buffer, so bytes of blocks that never arrived are counted as
    // well.
    result.bytesRead = read.bytes.size();
    result.showImageWindow = true;
    result.failedTransfers = failures.count();
    return result;
}

} // namespace strizh::operations
