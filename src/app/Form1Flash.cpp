// The Flash tab: open, save and the image window, reset, and the Flash operations.
#include "app/ButtonSwitch.h"
#include "app/EditorMirror.h"
#include "app/ImageWindow.h"
#include "app/QtText.h"
#include "app/USB_LPT.h"
#include "images/ImageFiles.h"
#include "operations/ConfigFromFile.h"
#include "operations/FlashOperations.h"
#include "ui_USB_LPT.h"

namespace strizh::app {
// Opens a Flash file and, for an ELF file, also offers its fuse and lock settings to the two
// editors. The button is disabled for the whole run, and the image window is hidden first and
// comes back only if a file was chosen.
void TForm1::Button1Click() {
    if (flashWindow_ != nullptr) {
        flashWindow_->HideImageWindow();
    }
    ui_->Button1->setEnabled(false);
    const std::optional<QString> path =
        dialogs_.openFile(ToQString(images::OpenDialogFilter(images::ImageKind::Flash)));
    const images::OpenResult opened =
        images::OpenImageFile(flashImage_, images::ImageKind::Flash, selectedChip(),
                              ui_->CheckBox11->isChecked(), ToEnginePath(path), log_);
    // All three conditions matter: the settings are taken only from an ELF file that was really
    // read and not refused, so a rejected file cannot alter the editors.
    if (opened.format == images::ImageFileFormat::Elf && opened.load.fileRead &&
        opened.load.refusal.empty()) {
        // The fuses and lock of the firmware go to their tabs, ready for their writes.
        PullConfigEditor(*ui_, config_);
        // Both editors are pulled first, so that settings the file does not supply keep the
        // operator's values when the state is pushed back.
        PullLockEditor(*ui_, lock_);
        const operations::TakenFromFile taken =
            operations::TakeConfigFromElf(flashImage_.fileName(), selectedChip(), config_, lock_, log_);
        // Each editor is pushed only if the file gave something for it. With fuses but no lock,
        // for example, the configuration tab changes and the protection tab is left as it was.
        if (taken.config) {
            PushConfigEditor(*ui_, config_);
        }
        if (taken.lock) {
            PushLockEditor(*ui_, lock_, selectedChip().family, true);
        }
    }
    showImages();
    if (opened.fileChosen) {
        showImageWindow(flashWindow_);
    }
    ui_->Button1->setEnabled(true);
}

void TForm1::Button2Click() {
    ui_->Button2->setEnabled(false);
    const std::optional<QString> path =
        dialogs_.saveFile(ToQString(images::kSaveDialogFilter), ToQString(images::kSaveDefaultSuffix));
    images::SaveImageFile(flashImage_, images::ImageKind::Flash, selectedChip(), ui_->CheckBox11->isChecked(),
                          ToEnginePath(path), log_);
    ui_->Button2->setEnabled(true);
}

void TForm1::Button19Click() {
    if (flashWindow_ != nullptr) {
        flashWindow_->ToggleImageWindow(*ui_->Button19);
    }
}

// Holds the switches of all three buttons, since a single write may also erase first and verify
// afterwards. The erase and verify choices are read once at the start, so changing a box later
// does not affect this run.
void TForm1::Button3Click() {
    ButtonSwitch write(*ui_->Button3);
    ButtonSwitch erase(*ui_->Button6);
    ButtonSwitch compare(*ui_->Button4);
    const operations::FlashWriteSwitches switches{
        .eraseFirst = ui_->CheckBox10->isChecked(),
        .verifyAfter = ui_->CheckBox9->isChecked(),
        .imageWindowVisible = flashWindow_ != nullptr && flashWindow_->isVisible(),
    };
    operations::WriteFlash(link_, selectedChip(), flashImage_, eepromImage_, switches, flashProgress_,
                           {write, erase, compare});
    // The write gets both images, so both windows and both file names are refreshed.
    showImages();
}

void TForm1::Button4Click() {
    ButtonSwitch compare(*ui_->Button4);
    operations::CompareFlash(link_, selectedChip(), flashImage_, flashProgress_, compare);
    showImages();
}

// The contents are reloaded before the window is shown, so it opens on what was just read and not
// on the earlier image.
void TForm1::Button5Click() {
    ButtonSwitch read(*ui_->Button5);
    const operations::OperationResult result =
        operations::ReadFlash(link_, selectedChip(), flashImage_, flashProgress_, read);
    showImages();
    if (result.showImageWindow) {
        showImageWindow(flashWindow_);
    }
}

// No image is passed to the erase, so there is nothing to refresh afterwards; the images in memory
// stay as they are.
void TForm1::Button6Click() {
    ButtonSwitch erase(*ui_->Button6);
    operations::EraseChip(link_, selectedChip(), flashProgress_, erase);
}

// Brings both image windows and both file name fields up to date, whichever image changed.
// Handlers call it after any step that may alter an image, because the windows do not follow the
// images by themselves; a window that does not exist yet is skipped.
void TForm1::showImages() {
    for (ImageWindow* window : {flashWindow_, eepromWindow_}) {
        if (window != nullptr) {
            window->reload();
        }
    }
    ui_->Edit1->setText(ToQString(flashImage_.fileName()));
    ui_->Edit2->setText(ToQString(eepromImage_.fileName()));
}

// Accepts null, so callers can pass a window pointer without checking it.
void TForm1::showImageWindow(ImageWindow* window) {
    if (window != nullptr) {
        window->ShowImageWindow();
    }
}

} // namespace strizh::app
