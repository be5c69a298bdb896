// The protection tab: the lock editor, its write-enable guard and the lock operations.
#include "app/EditorMirror.h"
#include "app/USB_LPT.h"
#include "operations/LockOperations.h"
#include "ui_USB_LPT.h"

namespace strizh::app {

// The display is pushed here because the engine has just recalculated it from the selected
// protection items.
void TForm1::ComboBox4Change() {
    PullLockEditor(*ui_, lock_);
    chips::ShowLockValue(lock_, selectedChip().family);
    PushLockEditor(*ui_, lock_, selectedChip().family, true);
}

void TForm1::CheckBox8Click() {
    PullLockEditor(*ui_, lock_);
    chips::SetWriteEnabled(lock_, ui_->CheckBox8->isChecked());
    PushLockEditor(*ui_, lock_, selectedChip().family, false);
}

// The pull takes the box's present state, so the toggle starts from what the operator sees; the
// push then sets both the box and the write button.
void TForm1::Label27Click() {
    PullLockEditor(*ui_, lock_);
    chips::ToggleWriteEnabled(lock_);
    PushLockEditor(*ui_, lock_, selectedChip().family, false);
}

void TForm1::Button17Click() {
    PullLockEditor(*ui_, lock_);
    const chips::ChipModel& chip = selectedChip();
    // The read fills the same state that was pulled, and the push then shows both the selections
    // and the display.
    runOperation([&] { operations::ReadLock(link_, chip, lock_); });
    PushLockEditor(*ui_, lock_, selectedChip().family, true);
}

void TForm1::Button16Click() {
    PullLockEditor(*ui_, lock_);
    const chips::ChipModel& chip = selectedChip();
    runOperation([&] { operations::CompareLock(link_, chip, lock_.selection); });
}

// The whole lock state goes to the write, not just the selection as in the comparison, so it is
// pushed back afterwards in case the write changed it. The display is left out of that push.
void TForm1::Button15Click() {
    PullLockEditor(*ui_, lock_);
    const chips::ChipModel& chip = selectedChip();
    const bool verifyAfter = ui_->CheckBox9->isChecked();
    runOperation([&] { operations::WriteLock(link_, chip, lock_, verifyAfter); });
    PushLockEditor(*ui_, lock_, selectedChip().family, false);
}

} // namespace strizh::app
