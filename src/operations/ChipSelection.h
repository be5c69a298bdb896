#pragma once

#include "chips/ChipModel.h"
#include "link/AdapterLink.h"
#include "operations/OperationResult.h"

// The adapter's side of choosing a chip: the ISP and CLK clocks and the core mode of the chip's
// family, sent without a window. The window's chip list does the same and also rearranges its tabs.
namespace strizh::operations {

// Items of the ISP and CLK frequency lists (link::kIspClockItems, link::kTargetClockItems).
struct ClockChoice {
    int ispIndex = 0;
    int targetIndex = 0;

    bool operator==(const ClockChoice&) const = default;
};

// The items a selection puts into the lists: 125кГц and 1МГц for the AVR-compatible chips,
// 62,5кГц and 4МГц for the 8051-compatible ones.
[[nodiscard]] ClockChoice FamilyClocks(const chips::ChipModel& chip);

// The 8051-compatible chips run on their family's fixed clocks: the window disables both lists.
[[nodiscard]] bool ClocksSelectable(const chips::ChipModel& chip);

// Sends SetIspClock, SetTargetClock and SetCoreMode for the chip's family, in the order a selection
// sends them. A failed transfer appends the enable-failure hint lines and the rest still go out.
// Not connected: the not-connected report, nothing sent. Completed with the failed transfers
// counted otherwise.
OperationResult SelectChipOnAdapter(link::AdapterLink& link, const chips::ChipModel& chip,
                                    const ClockChoice& clocks);

} // namespace strizh::operations
