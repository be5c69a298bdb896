#pragma once

#include "chips/ChipFamily.h"
#include "chips/LockBits.h"

#include <string>

// The protection tab's editor as plain state: the window mirrors it into ComboBox4 to
// ComboBox6, the display Edit6, and CheckBox8 with Button15.
namespace strizh::chips {

struct LockEditorState {
    LockSelection selection;
    std::string display = "0xFF"; // Edit6: shown only, never read back
    bool writeEnabled = false;    // CheckBox8 ticked; Button15 is enabled exactly then

    bool operator==(const LockEditorState&) const = default;
};

// The operator changed a protection list: the display shows the new lock value.
void ShowLockValue(LockEditorState& editor, ChipFamily family);

// A chip selection: the memory-lock list is refilled for the new family with item 0 selected; the
// other two lists keep their selections and the display keeps its text.
void ArrangeLockEditorForChip(LockEditorState& editor);

// The write-enable guard: CheckBox8 ticked or unticked, or toggled by a click on its caption.
void SetWriteEnabled(LockEditorState& editor, bool ticked);
void ToggleWriteEnabled(LockEditorState& editor);

} // namespace strizh::chips
