// The EEPROM tab: open, save and the image window, the user-page switch and the EEPROM
// operations.
#include "app/ButtonSwitch.h"
#include "app/ImageWindow.h"
#include "app/QtText.h"
#include "app/USB_LPT.h"
#include "images/ImageFiles.h"
#include "operations/EepromOperations.h"
#include "ui_USB_LPT.h"

namespace strizh::app {
// Hides the image window before the dialog and keeps the button disabled until the end, so it
// cannot be pressed again meanwhile. The engine is called whatever the dialog returned and reports
// through fileChosen whether there was a file; only then is the image window shown.
void TForm1::Button7Click() {
    if (eepromWindow_ != nullptr) {
        eepromWindow_->HideImageWindow();
    }
    ui_->Button7->setEnabled(false);
    const std::optional<QString> path =
        dialogs_.openFile(ToQString(images::OpenDialogFilter(images::ImageKind::Eeprom)));
    const images::OpenResult opened =
        images::OpenImageFile(eepromImage_, images::ImageKind::Eeprom, selectedChip(),
                              ui_->CheckBox11->isChecked(), ToEnginePath(path), log_);
    // Runs even when no file was chosen; it only redraws what the images hold now.
    showImages();
    if (opened.fileChosen) {
        showImageWindow(eepromWindow_);
    }
    ui_->Button7->setEnabled(true);
}

// The dialog's result goes straight to the engine, which also gets the user-page switch. The image
// is only saved here, so no window needs reloading.
void TForm1::Button8Click() {
    ui_->Button8->setEnabled(false);
    const std::optional<QString> path =
        dialogs_.saveFile(ToQString(images::kSaveDialogFilter), ToQString(images::kSaveDefaultSuffix));
    images::SaveImageFile(eepromImage_, images::ImageKind::Eeprom, selectedChip(),
                          ui_->CheckBox11->isChecked(), ToEnginePath(path), log_);
    ui_->Button8->setEnabled(true);
}

void TForm1::Button18Click() {
    if (eepromWindow_ != nullptr) {
        eepromWindow_->ToggleImageWindow(*ui_->Button18);
    }
}

// Collects the switches and the window's visibility into plain values before the operation starts,
// so the operation does not read widgets. The button switches are locals that must outlive the
// operation using them, so runOnImages has to finish before they go out of scope.
void TForm1::Button9Click() {
    ButtonSwitch write(*ui_->Button9);
    ButtonSwitch compare(*ui_->Button10);
    const operations::EepromWriteSwitches switches{
        .userPage = ui_->CheckBox11->isChecked(),
        .verifyAfter = ui_->CheckBox9->isChecked(),
        .imageWindowVisible = eepromWindow_ != nullptr && eepromWindow_->isVisible(),
    };
    const chips::ChipModel& chip = selectedChip();
    // The write is given the Flash image as well as the EEPROM one, which is why both come through
    // runOnImages and showImages refreshes both windows afterwards.
    runOnImages([&](images::MemoryImage& flash, images::MemoryImage& eeprom) {
        operations::WriteEeprom(link_, chip, eeprom, flash, switches, eepromProgress_, {write, compare});
    });
    showImages();
}

void TForm1::Button10Click() {
    ButtonSwitch compare(*ui_->Button10);
    const chips::ChipModel& chip = selectedChip();
    const bool userPage = ui_->CheckBox11->isChecked();
    runOnImages([&](images::MemoryImage&, images::MemoryImage& eeprom) {
        operations::CompareEeprom(link_, chip, userPage, eeprom, eepromProgress_, compare);
    });
    showImages();
}

void TForm1::Button11Click() {
    ButtonSwitch read(*ui_->Button11);
    const chips::ChipModel& chip = selectedChip();
    const bool userPage = ui_->CheckBox11->isChecked();
    // Declared outside the lambda so that the outcome survives it; the window is opened only after
    // showImages has loaded the new contents.
    operations::OperationResult result;
    runOnImages([&](images::MemoryImage&, images::MemoryImage& eeprom) {
        result = operations::ReadEeprom(link_, chip, userPage, eeprom, eepromProgress_, read);
    });
    showImages();
    if (result.showImageWindow) {
        showImageWindow(eepromWindow_);
    }
}

} // namespace strizh::app
