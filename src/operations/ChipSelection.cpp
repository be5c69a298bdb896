/*
 * Picks the clock list items that suit a chip's family and sends them to the adapter together with
 * the family's core mode. SelectChipOnAdapter takes its ClockChoice from the caller and does not
 * check it against FamilyClocks or ClocksSelectable.
 */
#include "operations/ChipSelection.h"

#include "link/ClockCodes.h"
#include "link/Transactions.h"
#include "operations/Frame.h"
#include "operations/OperationScope.h"

namespace strizh::operations {

ClockChoice FamilyClocks(const chips::ChipModel& chip) {
    if (chip.isMcs51()) {
        return {link::kMcs51IspClockIndex, link::kMcs51TargetClockIndex};
    }
    return {link::kDefaultIspClockIndex, link::kDefaultTargetClockIndex};
}

bool ClocksSelectable(const chips::ChipModel& chip) {
    return !chip.isMcs51();
}

OperationResult SelectChipOnAdapter(link::AdapterLink& link, const chips::ChipModel& chip,
                                    const ClockChoice& clocks) {
    OperationResult result;
    if (!RequireConnection(link)) {
        return result;
    }
    const TransferFailures failures(link);
    link::SetIspClock(link, link::IspClockCode(clocks.ispIndex));
    link::SetTargetClock(link, link::TargetClockCode(clocks.targetIndex));
    link::SetCoreMode(link, chip.family);
    if (StoppedBySilence(link, failures, result)) {
        return result;
    }
    // Completed means the link did not go silent, not that each setting got through:
    // failedTransfers has to be read with it.
    result.status = OperationStatus::Completed;
    result.failedTransfers = failures.count();
    return result;
}

} // namespace strizh::operations
