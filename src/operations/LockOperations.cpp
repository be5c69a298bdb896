#include "operations/LockOperations.h"

#include "link/Transactions.h"
#include "operations/ConfigLockLines.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "operations/SignatureChecks.h"
#include "report/ReportBlocks.h"

namespace strizh::operations {
namespace {

enum class Permission {
    Permitted,
    EnableRefused,    // the identification's programming enable was refused
    NeedsInternalRc,  // an older chip running from another clock source
    ClockSourceUnread // an older chip whose low configuration byte never arrived
};

// Any chip but the ЛМ101 is permitted without a packet. The ЛМ101 enters programming mode to be
// identified; a revised chip stays in it, an older one leaves it after its low byte is read.
Permission CheckPermission(link::AdapterLink& link, const chips::ChipModel& chip) {
    if (!chip.hasRevisionRules) {
        return Permission::Permitted;
    }
    if (!link::ProgrammingEnable(link)) {
        return Permission::EnableRefused;
    }
    const link::SignatureReply signature = link::ReadSignature(link);
    if (signature.received && IsRevisedSignature(signature.bytes)) {
        return Permission::Permitted;
    }
    const link::ByteReply low = link::ReadLowConfigByte(link);
    link::LeaveProgramming(link);
    if (!low.received) {
        return Permission::ClockSourceUnread;
    }
    return IsInternalRcClock(low.value) ? Permission::Permitted : Permission::NeedsInternalRc;
}

} // namespace

OperationResult ReadLock(link::AdapterLink& link, const chips::ChipModel& chip,
                         chips::LockEditorState& editor) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const TransferFailures failures(link);
    report::ReportLine(link.log, lines::kReading);
    link::ByteReply lock{0xFF, true};
    const bool enabled = link::ProgrammingEnable(link);
    if (enabled) {
        lock = link::ReadLockBits(link);
        link::LeaveProgramming(link);
    } else {
        report::ReportEnableFailure(link.log, link.advice);
        link::LeaveProgramming(link);
    }
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    if (lock.received) {
        editor.display =
            chips::LockValueText(chips::ApplyLockByte(chip.family, lock.value, editor.selection));
    }
    if (enabled && lock.received) {
        report::ReportLine(link.log, lines::kRead);
        result.bytesRead = 1;
    }
    result.status = enabled ? OperationStatus::Completed : OperationStatus::EnableRefused;
    result.failedTransfers = failures.count();
    return result;
}

OperationResult CompareLock(link::AdapterLink& link, const chips::ChipModel& chip,
                            const chips::LockSelection& selection) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const TransferFailures failures(link);
    report::ReportLine(link.log, lines::kComparing);
    link::ByteReply lock;
    const bool enabled = link::ProgrammingEnable(link);
    if (enabled) {
        lock = link::ReadLockBits(link);
    }
    link::LeaveProgramming(link);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    result.failedTransfers = failures.count();
    if (!enabled) {
        report::ReportEnableFailure(link.log, link.advice);
        result.status = OperationStatus::EnableRefused;
        return result;
    }
    const bool matched = lock.received && chips::LockByteMatches(chip.family, lock.value, selection);
    if (matched) {
        report::ReportLine(link.log, lines::kMatch);
    } else {
        report::ReportLine(link.log, lines::kCompareError);
        if (link.advice != nullptr) {
            for (const std::string& line : link.advice->compareMismatchAdvice(report::Compared::ConfigOrLock)) {
                link.log.append(line);
            }
        } else {
            link.log.append(lines::kSlowDownInSettingsMenu);
        }
    }
    result.status = OperationStatus::Completed;
    result.matched = matched;
    result.bytesRead = lock.received ? 1 : 0;
    return result;
}

OperationResult WriteLock(link::AdapterLink& link, const chips::ChipModel& chip,
                          chips::LockEditorState& editor, bool autoVerify) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    if (!editor.writeEnabled) {
        result.status = OperationStatus::Stopped;
        return result;
    }
    const TransferFailures failures(link);
    report::ReportLine(link.log, lines::kWriting);
    bool enableRefused = false;
    const Permission permission = CheckPermission(link, chip);
    if (StoppedBySilence(link, failures, result)) {
        chips::SetWriteEnabled(editor, false);
        return result;
    }
    switch (permission) {
    case Permission::Permitted:
        // No leave programming after the write: the target stays in programming mode.
        if (link::ProgrammingEnable(link)) {
            // A byte that may not have reached the chip is no completed write: its error line stays.
            const bool written = link::WriteLockBits(link, chips::LockWriteByte(chip.family, editor.selection));
            if (StoppedBySilence(link, failures, result)) {
                chips::SetWriteEnabled(editor, false);
                return result;
            }
            if (written) {
                report::ReportLine(link.log, lines::kWritten);
            }
            result.status = OperationStatus::Completed;
        } else {
            enableRefused = true;
        }
        break;
    case Permission::EnableRefused:
        enableRefused = true;
        break;
    case Permission::NeedsInternalRc:
        report::ReportLine(link.log, lines::kLockWriteNeedsInternalRc);
        // A lost signature made the chip look older than it may be: the link is as likely a cause.
        if (failures.count() > 0) {
            link.log.append(lines::kExchangeErrors);
        }
        result.status = OperationStatus::Stopped;
        break;
    case Permission::ClockSourceUnread:
        result.status = OperationStatus::Stopped;
        break;
    }
    if (enableRefused) {
        report::ReportEnableFailure(link.log, link.advice);
        result.status = OperationStatus::EnableRefused;
    }
    result.failedTransfers = failures.count();

    if (autoVerify && result.completed()) {
        const OperationResult verify = CompareLock(link, chip, editor.selection);
        result.verify = verify.status;
        result.matched = verify.matched;
        result.failedTransfers += verify.failedTransfers;
    }
    // Every press made while connected needs a new tick before the next one.
    chips::SetWriteEnabled(editor, false);
    return result;
}

} // namespace strizh::operations
