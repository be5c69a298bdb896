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

// What follows the chip erase. The catalogue has no field for it: the two 8051-compatible
// chips share their chip code but need different forms, and only the ЛМ101 depends on its
// revision and clock source.
enum class EraseRule { ChipEraseOnly, RevisionDependent, ThenMcs51First, ThenMcs51Second };

EraseRule EraseRuleOf(const chips::ChipModel& chip) {
    switch (chip.index) {
    case 0:
        return EraseRule::RevisionDependent;
    case 5:
        return EraseRule::ThenMcs51First;
    case 6:
        return EraseRule::ThenMcs51Second;
    default:
        return EraseRule::ChipEraseOnly;
    }
}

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
        link::LeaveProgramming(link);
        report::ReportEnableFailure(link.log);
        result.status = OperationStatus::EnableRefused;
        result.failedTransfers = failures.count();
        return result;
    }
    progress.setRange(0, kEraseProgressSteps);
    EraseOutcome outcome = EraseOutcome::Erased;
    switch (EraseRuleOf(chip)) {
    case EraseRule::RevisionDependent:
        outcome = EraseByRevision(link, chip);
        break;
    case EraseRule::ThenMcs51First:
        EraseWithProgress(link, chip, progress, link::packets::ExtendedEraseForm::Mcs51First);
        break;
    case EraseRule::ThenMcs51Second:
        EraseWithProgress(link, chip, progress, link::packets::ExtendedEraseForm::Mcs51Second);
        break;
    case EraseRule::ChipEraseOnly:
        EraseWithProgress(link, chip, progress, std::nullopt);
        break;
    }
    ProgressEnd(progress);
    link::LeaveProgramming(link);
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
