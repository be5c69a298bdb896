// The configuration tab: the byte editor and the read, compare and write of the bytes.
#include "app/EditorMirror.h"
#include "app/USB_LPT.h"
#include "app/QtText.h"
#include "app/UiThread.h"
#include "operations/ClockChangeQuestion.h"
#include "operations/ConfigOperations.h"
#include "ui_USB_LPT.h"

#include <vector>

namespace strizh::app {

using chips::ConfigFieldId;

// Pulls first so that the engine works from what the operator has just changed, and pushes last so
// that the result appears. Without the pull, the push would put the old state back over the new
// click.
void TForm1::recompute(ConfigFieldId field) {
    PullConfigEditor(*ui_, config_);
    chips::RecomputeField(config_, selectedChip(), field);
    PushConfigEditor(*ui_, config_);
}

// Takes the new text into the state along with the typed mark; the push then recolours the byte's
// label and leaves the text and cursor alone if the engine kept the text as it was.
void TForm1::markTyped(ConfigFieldId field) {
    PullConfigEditor(*ui_, config_);
    chips::MarkFieldTyped(config_, field);
    PushConfigEditor(*ui_, config_);
}

// Hands the typed text of one byte to the engine with the log and the prompt. The outcome is
// dropped here, since a click on the label has no further step to stop; applyTypedFields is the
// variant that checks it.
void TForm1::applyTyped(ConfigFieldId field) {
    PullConfigEditor(*ui_, config_);
    chips::ApplyTypedField(config_, selectedChip(), field, log_, prompt_);
    PushConfigEditor(*ui_, config_);
}

void TForm1::CheckBox1Click() {
    recompute(ConfigFieldId::High);
}

void TForm1::CheckBox5Click() {
    recompute(ConfigFieldId::Low);
}

void TForm1::CheckBox12Click() {
    recompute(ConfigFieldId::Extended);
}

// Goes through its own engine call instead of recompute, because the clock source is handled as a
// change of the list and not as one byte's recalculation.
void TForm1::ComboBox3Change() {
    PullConfigEditor(*ui_, config_);
    chips::ChangeClockSource(config_, selectedChip());
    PushConfigEditor(*ui_, config_);
}

void TForm1::Edit3KeyUp() {
    markTyped(ConfigFieldId::Low);
}

void TForm1::Edit4KeyUp() {
    markTyped(ConfigFieldId::High);
}

void TForm1::Edit8KeyUp() {
    markTyped(ConfigFieldId::Extended);
}

void TForm1::Label3Click() {
    applyTyped(ConfigFieldId::Low);
}

void TForm1::Label2Click() {
    applyTyped(ConfigFieldId::High);
}

void TForm1::Label7Click() {
    applyTyped(ConfigFieldId::Extended);
}

void TForm1::Button14Click() {
    // Pulling before the read keeps any edits that the read does not replace; otherwise the push
    // below would show older values.
    PullConfigEditor(*ui_, config_);
    const chips::ChipModel& chip = selectedChip();
    runOperation([&] { operations::ReadConfigBytes(link_, chip, config_); });
    PushConfigEditor(*ui_, config_);
}

// Applies the typed text of each byte the chip has, low byte first: an MCS-51 chip skips the high
// byte, and the extended byte is added only where the chip has one. The first text that cannot be
// used ends the loop with false, while bytes applied before it stay applied.
bool TForm1::applyTypedFields() {
    const chips::ChipModel& chip = selectedChip();
    std::vector<ConfigFieldId> fields{ConfigFieldId::Low};
    if (!chip.isMcs51()) {
        fields.push_back(ConfigFieldId::High);
    }
    if (chip.hasExtendedConfigByte()) {
        fields.push_back(ConfigFieldId::Extended);
    }
    for (const ConfigFieldId field : fields) {
        // Each round pulls and pushes again, so the next byte starts from controls that already
        // show the previous byte's result.
        PullConfigEditor(*ui_, config_);
        const chips::ApplyOutcome outcome = chips::ApplyTypedField(config_, chip, field, log_, prompt_);
        PushConfigEditor(*ui_, config_);
        if (outcome == chips::ApplyOutcome::BadText || outcome == chips::ApplyOutcome::NotANumber) {
            return false;
        }
    }
    return true;
}

void TForm1::Button13Click() {
    // The comparison gets only the controls, not the field texts, so typed bytes have to be
    // applied before it; a bad text cancels the operation.
    if (!applyTypedFields()) {
        return;
    }
    PullConfigEditor(*ui_, config_);
    const chips::ChipModel& chip = selectedChip();
    runOperation([&] { operations::CompareConfigBytes(link_, chip, config_.controls); });
}

void TForm1::Button12Click() {
    if (!applyTypedFields()) {
        return;
    }
    PullConfigEditor(*ui_, config_);
    const chips::ChipModel& chip = selectedChip();
    // Read here, before the operation starts, so that the operation itself does not have to touch
    // a widget.
    const bool verifyAfter = ui_->CheckBox9->isChecked();
    // The window cannot see the board's clock: a move to another kind of clock is asked about.
    operations::ClockChangeQuestionGate question(
        ui_->ComboBox8->currentIndex(), ui_->ComboBox9->currentIndex(), [this](const std::string& text) {
            bool yes = false;
            // The question is asked on the window's thread while the operation waits. The wait is
            // essential because the lambda writes to a local; the answer stays "no" unless the
            // dialog sets it.
            OnUiThreadAndWait(*this, [&] { yes = dialogs_.askYesNo(ToQString(text)); });
            return yes;
        });
    runOperation([&] { operations::WriteConfig(link_, chip, config_.controls, verifyAfter, &question); });
}

} // namespace strizh::app
