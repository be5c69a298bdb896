/*
 * Completes a plan in place before it runs. On a production line it settles the verify mode and
 * gives each uncompared write a compare; then, for any plan that needs one, it puts a single chip
 * check in front. Meant to be applied once per plan, since each call inserts another check.
 */
#include "line/SoundDefaults.h"

#include <algorithm>

namespace strizh::line {
namespace {

ActionKind VerifyOf(Memory memory) {
    switch (memory) {
    case Memory::Flash:
        return ActionKind::VerifyFlash;
    case Memory::Eeprom:
        return ActionKind::VerifyEeprom;
    case Memory::UserPage:
        return ActionKind::VerifyUserPage;
    }
    return ActionKind::VerifyFlash;
}

// True when a compare of the memory written at `write` follows it before the memory is written again.
bool CompareFollows(const std::vector<PlannedAction>& actions, std::size_t write) {
    // `write` must index an action that has a memory, or this dereferences an empty optional.
    // Actions on other memories, or on none, are skipped below.
    const Memory memory = *MemoryOf(actions[write].kind);
    for (std::size_t i = write + 1; i < actions.size(); ++i) {
        if (MemoryOf(actions[i].kind) != memory) {
            continue;
        }
        if (IsVerify(actions[i].kind)) {
            return true;
        }
        if (IsWrite(actions[i].kind)) {
            return false;
        }
    }
    return false;
}

// The compare goes right after its write, before a lock byte written later can forbid reading.
void AddMissingCompares(std::vector<PlannedAction>& actions) {
    for (std::size_t i = 0; i < actions.size(); ++i) {
        // With two flash writes and then one compare, the first write still gets its own, because
        // the second would overwrite what it wrote.
        if (IsWrite(actions[i].kind) && !CompareFollows(actions, i)) {
            PlannedAction compare;
            compare.kind = VerifyOf(*MemoryOf(actions[i].kind));
            actions.insert(actions.begin() + static_cast<std::ptrdiff_t>(i) + 1, std::move(compare));
        }
    }
}

} // namespace

bool IsProductionLine(const LinePlan& plan) {
    return plan.repeat || plan.gang || plan.adapters.size() > 1;
}

bool ChangesChip(ActionKind kind) {
    return kind == ActionKind::Erase || IsWrite(kind) || kind == ActionKind::WriteConfig ||
           kind == ActionKind::WriteLock || kind == ActionKind::Program;
}

void ApplySoundDefaults(LinePlan& plan) {
    if (IsProductionLine(plan)) {
        if (!plan.verifyMode) {
            plan.verifyMode = VerifyMode::Whole;
        }
        AddMissingCompares(plan.actions);
    }
    const bool changes = std::any_of(plan.actions.begin(), plan.actions.end(),
                                     [](const PlannedAction& action) { return ChangesChip(action.kind); });
    PlannedAction check;
    // An expected signature is checked even with `force` and even when nothing changes the chip;
    // `force` drops only the general check.
    if (plan.expectedSignature) {
        check.kind = ActionKind::CheckSignature;
    } else if (changes && !plan.force) {
        check.kind = ActionKind::CheckChip;
    } else {
        return;
    }
    plan.actions.insert(plan.actions.begin(), std::move(check));
}

} // namespace strizh::line
