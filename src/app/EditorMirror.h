#pragma once

#include "chips/ChipFamily.h"
#include "chips/ConfigEditor.h"
#include "chips/LockEditor.h"

namespace Ui {
class TForm1;
}

// The configuration and protection editors live as plain state in the engine; these copy the
// operator's changes from the controls into that state and show the state in the controls.
namespace strizh::app {

// Check boxes, list selections and field texts; the typed marks belong to the state.
void PullConfigEditor(const Ui::TForm1& ui, chips::ConfigEditorState& editor);
// Refills a list only when its items differ; a list without a selected item keeps its typed text.
void PushConfigEditor(Ui::TForm1& ui, const chips::ConfigEditorState& editor);

void PullLockEditor(const Ui::TForm1& ui, chips::LockEditorState& editor);
// The display Edit6 is written only with `showDisplay`: nothing else reads or rewrites it.
void PushLockEditor(Ui::TForm1& ui, const chips::LockEditorState& editor, chips::ChipFamily family,
                    bool showDisplay);

} // namespace strizh::app
