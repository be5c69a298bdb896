#include "link/Packets.h"
#include "link/Transactions.h"
#include "operations/ConfigLockLines.h"
#include "operations/FlashOperations.h"
#include "operations/Frame.h"
#include "operations/MemoryOperationLines.h"
#include "operations/OperationScope.h"
#include "operations/SignatureChecks.h"
#include "report/ReportBlocks.h"

#include <optional>

namespace strizh::operations {
namespace {

// The progress range of an erase, whatever the chip.
constexpr int kEraseProgressSteps = 128;

enum class EraseOutcome {
    Erased,
    NeedsInternalRc,  // an older ЛМ101 running from another clock source: nothing was sent
    ClockSourceUnread // an older ЛМ101 whose low configuration byte never arrived: nothing was sent
};

// An older ЛМ101 erases only while it runs from the internal RC oscillator, and then needs the
// extended erase as well. A signature that never arrived does not count as the revised one.
EraseOutcome EraseByRevision(link::AdapterLink& link, const chips::ChipModel& chip) {
    const link::SignatureReply signature = link::ReadSignature(link);
    if (signature.received && IsRevisedSignature(signature.bytes)) {
        link::ChipErase(link, chip.chipCode);
        return EraseOutcome::Erased;
    }
    const link::ByteReply low = link::ReadLowConfigByte(link);
    if (!low.received) {
        return EraseOutcome::ClockSourceUnread;
    }
    if (!IsInternalRcClock(low.value)) {
        return EraseOutcome::NeedsInternalRc;
    }
    link::ChipErase(link, chip.chipCode);
    link::ExtendedErase(link, link::packets::ExtendedEraseForm::Rc, chip.chipCode);
    return EraseOutcome::Erased;
}

void EraseWithProgress(link::AdapterLink& link, const chips::ChipModel& chip, report::ProgressSink& progress,
                       std::optional<link::packets::ExtendedEraseForm> followUp) {
    ProgressStep(progress, 0);
    link::ChipErase(link, chip.chipCode);
    if (followUp) {
        link::ExtendedErase(link, *followUp, chip.chipCode);
    }
    ProgressStep(progress, kEraseProgressSteps);
}

} // namespace

OperationResult EraseChip(link::AdapterLink& link, const chips::ChipModel& chip,
                          report::ProgressSink& progress, ButtonState& button) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const ButtonDisabled disabled(button);
    const TransferFailures failures(link);
    report::ReportLine(link.log, lines::kErasing);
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
    progress.setRange(0, kEraseProgressSteps);
    EraseOutcome outcome = EraseOutcome::Erased;
    switch (chip.eraseFollowUp) {
    case chips::EraseFollowUp::RevisionRules:
        outcome = EraseByRevision(link, chip);
        break;
    case chips::EraseFollowUp::Mcs51First:
        EraseWithProgress(link, chip, progress, link::packets::ExtendedEraseForm::Mcs51First);
        break;
    case chips::EraseFollowUp::Mcs51Second:
        EraseWithProgress(link, chip, progress, link::packets::ExtendedEraseForm::Mcs51Second);
        break;
    case chips::EraseFollowUp::None:
        EraseWithProgress(link, chip, progress, std::nullopt);
        break;
    }
    ProgressEnd(progress);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    link::LeaveProgramming(link);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    switch (outcome) {
    case EraseOutcome::Erased:
        report::ReportLine(link.log, lines::kErased);
        if (failures.count() > 0) {
            link.log.append(lines::kExchangeErrors);
        }
        result.status = OperationStatus::Completed;
        break;
    case EraseOutcome::NeedsInternalRc:
        // The lock write's refusal names the reason: the same chips, the same rule.
        report::ReportLine(link.log, lines::kLockWriteNeedsInternalRc);
        // A lost signature made the chip look older than it may be: the link is as likely a cause.
        if (failures.count() > 0) {
            link.log.append(lines::kExchangeErrors);
        }
        result.status = OperationStatus::Stopped;
        break;
    case EraseOutcome::ClockSourceUnread:
        // Nothing to conclude: the error lines stay under "Стирание..." and nothing was erased.
        result.status = OperationStatus::Stopped;
        break;
    }
    result.failedTransfers = failures.count();
    return result;
}

} // namespace strizh::operations
