// The configuration tab: the byte editor and the read, compare and write of the bytes.
#include "app/EditorMirror.h"
#include "app/USB_LPT.h"
#include "operations/ConfigOperations.h"
#include "ui_USB_LPT.h"

namespace strizh::app {

using chips::ConfigFieldId;

void TForm1::recompute(ConfigFieldId field) {
    PullConfigEditor(*ui_, config_);
    chips::RecomputeField(config_, selectedChip(), field);
    PushConfigEditor(*ui_, config_);
}

void TForm1::markTyped(ConfigFieldId field) {
    PullConfigEditor(*ui_, config_);
    chips::MarkFieldTyped(config_, field);
    PushConfigEditor(*ui_, config_);
}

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
    PullConfigEditor(*ui_, config_);
    const chips::ChipModel& chip = selectedChip();
    runOperation([&] { operations::ReadConfigBytes(link_, chip, config_); });
    PushConfigEditor(*ui_, config_);
}

void TForm1::Button13Click() {
    PullConfigEditor(*ui_, config_);
    const chips::ChipModel& chip = selectedChip();
    runOperation([&] { operations::CompareConfigBytes(link_, chip, config_.controls); });
}

void TForm1::Button12Click() {
    PullConfigEditor(*ui_, config_);
    const chips::ChipModel& chip = selectedChip();
    const bool verifyAfter = ui_->CheckBox9->isChecked();
    runOperation([&] { operations::WriteConfig(link_, chip, config_.controls, verifyAfter); });
}

} // namespace strizh::app
