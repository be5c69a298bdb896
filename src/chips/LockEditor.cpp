/*
 * Applies the operator's actions to the plain editor state; ShowLockValue alone rebuilds the
 * display text, so after other changes the old text stays until it is called.
 */
#include "chips/LockEditor.h"

namespace strizh::chips {

void ShowLockValue(LockEditorState& editor, ChipFamily family) {
    editor.display = LockValueText(LockValue(family, editor.selection));
}

void ArrangeLockEditorForChip(LockEditorState& editor) {
    editor.selection.memoryLock = 0;
}

void SetWriteEnabled(LockEditorState& editor, bool ticked) {
    editor.writeEnabled = ticked;
}

void ToggleWriteEnabled(LockEditorState& editor) {
    editor.writeEnabled = !editor.writeEnabled;
}

} // namespace strizh::chips
