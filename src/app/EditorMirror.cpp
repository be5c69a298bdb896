/*
 * Copies the two editors between the window's controls and their plain state, in both directions.
 * A handler pulls the controls into the state, lets the engine change that state, then pushes it
 * back. A pull overwrites the state's selections, checks and texts, so a state change that is not
 * pushed is lost at the next pull. The push helpers compare lists and texts first, so that
 * controls already showing the right thing are left undisturbed.
 */
#include "app/EditorMirror.h"

#include "app/ComboItems.h"
#include "app/QtText.h"
#include "chips/LockBits.h"
#include "ui_USB_LPT.h"

namespace strizh::app {
namespace {

QStringList Texts(const std::vector<std::string>& items) {
    QStringList texts;
    for (const std::string& item : items) {
        texts.append(ToQString(item));
    }
    return texts;
}

QStringList Texts(std::span<const std::string_view> items) {
    QStringList texts;
    for (std::string_view item : items) {
        texts.append(ToQString(item));
    }
    return texts;
}

QStringList ItemsOf(const QComboBox& list) {
    QStringList items;
    for (int i = 0; i < list.count(); ++i) {
        items.append(list.itemText(i));
    }
    return items;
}

// Chooses the smallest change that makes the list match. Different items mean a refill; equal
// items with a valid index only move the selection; an index of -1 clears a selection the list
// still has. If neither side has a selection nothing is touched, which is what preserves text
// typed into the list.
void PushList(QComboBox& list, const QStringList& items, int selected) {
    if (ItemsOf(list) != items) {
        FillItems(list, items, selected);
    } else if (selected >= 0) {
        ShowItem(list, selected);
    } else if (SelectedItem(list) >= 0) {
        ShowItem(list, -1);
    }
}

void PushList(QComboBox& list, const chips::ListState& state) {
    PushList(list, Texts(state.items), state.item());
}

void PushText(QLineEdit& field, const std::string& text) {
    const QString shown = ToQString(text);
    // setText moves the cursor to the end and drops the selection and undo history, so an
    // unchanged text must not be set again while the operator is typing.
    if (field.text() != shown) {
        field.setText(shown);
    }
}

void PushCheck(QCheckBox& box, bool checked) {
    box.setChecked(checked);
}

// The Disabled colour group is left alone, so a disabled label keeps its greyed look whatever
// colour is set here.
void SetLabelColour(QLabel& label, const QColor& colour) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::Active, QPalette::WindowText, colour);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, colour);
    label.setPalette(palette);
}

std::string FieldText(const QLineEdit& field) {
    return field.text().toStdString();
}

} // namespace

// Only the selected index of each list is taken; the item texts stay as the state holds them,
// because the engine decides them and PushConfigEditor is what brings them to the lists. The
// pairing of controls and fields here must match PushConfigEditor, or a pull followed by a push
// would move a value to another control.
void PullConfigEditor(const Ui::TForm1& ui, chips::ConfigEditorState& editor) {
    chips::ConfigControls& c = editor.controls;
    c.highBit7 = ui.CheckBox1->isChecked();
    c.highBit6 = ui.CheckBox2->isChecked();
    c.ckopt = ui.CheckBox3->isChecked();
    c.eesave = ui.CheckBox4->isChecked();
    c.bootReset = ui.CheckBox7->isChecked();
    c.bodLevel = ui.CheckBox5->isChecked();
    c.bodEnable = ui.CheckBox6->isChecked();
    c.m103 = ui.CheckBox12->isChecked();
    c.extendedWdton = ui.CheckBox13->isChecked();
    c.bootSize.selected = SelectedItem(*ui.ComboBox1);
    c.startUp.selected = SelectedItem(*ui.ComboBox2);
    c.clockSource.selected = SelectedItem(*ui.ComboBox3);
    c.serialProgramming.selected = SelectedItem(*ui.ComboBox11);
    c.clockDoubling.selected = SelectedItem(*ui.ComboBox12);
    editor.low.text = FieldText(*ui.Edit3);
    editor.high.text = FieldText(*ui.Edit4);
    editor.extended.text = FieldText(*ui.Edit8);
}

void PushConfigEditor(Ui::TForm1& ui, const chips::ConfigEditorState& editor) {
    const chips::ConfigControls& c = editor.controls;
    PushCheck(*ui.CheckBox1, c.highBit7);
    PushCheck(*ui.CheckBox2, c.highBit6);
    PushCheck(*ui.CheckBox3, c.ckopt);
    PushCheck(*ui.CheckBox4, c.eesave);
    PushCheck(*ui.CheckBox7, c.bootReset);
    PushCheck(*ui.CheckBox5, c.bodLevel);
    PushCheck(*ui.CheckBox6, c.bodEnable);
    PushCheck(*ui.CheckBox12, c.m103);
    PushCheck(*ui.CheckBox13, c.extendedWdton);
    PushList(*ui.ComboBox1, c.bootSize);
    PushList(*ui.ComboBox2, c.startUp);
    PushList(*ui.ComboBox3, c.clockSource);
    PushList(*ui.ComboBox11, c.serialProgramming);
    PushList(*ui.ComboBox12, c.clockDoubling);
    PushText(*ui.Edit3, editor.low.text);
    PushText(*ui.Edit4, editor.high.text);
    PushText(*ui.Edit8, editor.extended.text);
    const QColor maroon(128, 0, 0);
    // The label colour is the operator's sign that a field holds typed text: red for the low and
    // high bytes, maroon for the extended one, and black once the mark is gone.
    SetLabelColour(*ui.Label3, editor.low.typed ? QColor(Qt::red) : QColor(Qt::black));
    SetLabelColour(*ui.Label2, editor.high.typed ? QColor(Qt::red) : QColor(Qt::black));
    SetLabelColour(*ui.Label7, editor.extended.typed ? maroon : QColor(Qt::black));
}

void PullLockEditor(const Ui::TForm1& ui, chips::LockEditorState& editor) {
    editor.selection.memoryLock = SelectedItem(*ui.ComboBox4);
    editor.selection.applicationLock = SelectedItem(*ui.ComboBox5);
    editor.selection.bootLock = SelectedItem(*ui.ComboBox6);
    editor.writeEnabled = ui.CheckBox8->isChecked();
}

void PushLockEditor(Ui::TForm1& ui, const chips::LockEditorState& editor, chips::ChipFamily family,
                    bool showDisplay) {
    // The memory lock texts depend on the chip family, so this list is refilled when the new
    // family's texts differ; the other two have the same texts for both families.
    PushList(*ui.ComboBox4, Texts(chips::MemoryLockTexts(family)), editor.selection.memoryLock);
    PushList(*ui.ComboBox5, Texts(chips::ApplicationLockTexts()), editor.selection.applicationLock);
    PushList(*ui.ComboBox6, Texts(chips::BootLockTexts()), editor.selection.bootLock);
    if (showDisplay) {
        PushText(*ui.Edit6, editor.display);
    }
    ui.CheckBox8->setChecked(editor.writeEnabled);
    // The write button follows the same flag as the check box, so every push keeps the two in
    // step.
    ui.Button15->setEnabled(editor.writeEnabled);
}

} // namespace strizh::app
