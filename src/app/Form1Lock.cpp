// The protection tab: the lock editor, its write-enable guard and the lock operations.
#include "app/EditorMirror.h"
#include "app/USB_LPT.h"
#include "operations/LockOperations.h"
#include "ui_USB_LPT.h"

namespace strizh::app {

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

void TForm1::Label27Click() {
    PullLockEditor(*ui_, lock_);
    chips::ToggleWriteEnabled(lock_);
    PushLockEditor(*ui_, lock_, selectedChip().family, false);
}

void TForm1::Button17Click() {
    PullLockEditor(*ui_, lock_);
    operations::ReadLock(link_, selectedChip(), lock_);
    PushLockEditor(*ui_, lock_, selectedChip().family, true);
}

void TForm1::Button16Click() {
    PullLockEditor(*ui_, lock_);
    operations::CompareLock(link_, selectedChip(), lock_.selection);
}

void TForm1::Button15Click() {
    PullLockEditor(*ui_, lock_);
    operations::WriteLock(link_, selectedChip(), lock_, ui_->CheckBox9->isChecked());
    PushLockEditor(*ui_, lock_, selectedChip().family, false);
}

} // namespace strizh::app
