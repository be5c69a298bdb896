/*
 * Keeps the text of each byte field and the controls for its bits in step, in both directions. A
 * control change goes through RecomputeField, which encodes the controls into text; typed text is
 * first marked by MarkFieldTyped, then parsed and decoded onto the controls by ApplyTypedField.
 * These functions share one ConfigEditorState owned by the caller, whose lists must first be
 * filled for the same chip by InitialConfigEditor or ArrangeConfigEditorForChip.
 */
#include "chips/ConfigEditor.h"

#include "chips/ConfigField.h"
#include "chips/ConfigTables.h"

#include <array>
#include <string>

namespace strizh::chips {
namespace {

// The two defaults belong together: clock source item 1 is in group A, and start-up item 2 is the
// last of that group's three texts. A default from another group would also need that group's
// texts in ArrangeConfigEditorForChip.
constexpr int kDefaultClockSourceItem = 1;
constexpr int kDefaultStartUpItem = 2;

ListState BootSizeList(const ChipModel& chip) {
    ListState list;
    for (std::size_t k = 0; k < chip.bootSizeWords.size(); ++k) {
        // The largest area comes first and is the only one that takes "слова".
        list.items.push_back("Объем области загрузчика - " + std::to_string(chip.bootSizeWords[k]) +
                             (k == 0 ? " слова" : " слов"));
    }
    list.selected = 0;
    return list;
}

// The check boxes of a byte, to tell whether a decode changed any of them.
std::array<bool, 5> CheckStates(const ConfigControls& controls, ConfigFieldId id) {
    // Unused slots stay false, so they compare equal before and after a decode.
    switch (id) {
    case ConfigFieldId::Low:
        return {controls.bodLevel, controls.bodEnable, false, false, false};
    case ConfigFieldId::High:
        return {controls.highBit7, controls.highBit6, controls.ckopt, controls.eesave, controls.bootReset};
    case ConfigFieldId::Extended:
        return {controls.m103, controls.extendedWdton, false, false, false};
    }
    return {};
}

} // namespace

ConfigField& ConfigEditorState::field(ConfigFieldId id) {
    switch (id) {
    case ConfigFieldId::High:
        return high;
    case ConfigFieldId::Extended:
        return extended;
    case ConfigFieldId::Low:
        break;
    }
    return low;
}

const ConfigField& ConfigEditorState::field(ConfigFieldId id) const {
    switch (id) {
    case ConfigFieldId::High:
        return high;
    case ConfigFieldId::Extended:
        return extended;
    case ConfigFieldId::Low:
        break;
    }
    return low;
}

ConfigEditorState InitialConfigEditor(const ChipModel& chip) {
    ConfigEditorState editor;
    editor.controls.m103 = true;
    // ArrangeConfigEditorForChip leaves these two lists alone, so their selections survive a later
    // chip change.
    editor.controls.serialProgramming = FilledList(SerialProgrammingTexts(), 0);
    editor.controls.clockDoubling = FilledList(ClockDoublingTexts(), 0);
    ArrangeConfigEditorForChip(editor, chip);
    return editor;
}

void ArrangeConfigEditorForChip(ConfigEditorState& editor, const ChipModel& chip) {
    ConfigControls& controls = editor.controls;
    if (chip.isMcs51()) {
        controls.startUp = FilledList(UserPageTexts(), 0);
        controls.clockSource = FilledList(OscillatorTexts(), 0);
        // The boot size list keeps its earlier content here, which is empty if no AVR-compatible
        // chip was arranged before.
        return;
    }
    controls.startUp = FilledList(StartUpTexts(StartUpGroup::A), kDefaultStartUpItem);
    std::vector<std::string_view> clockTexts;
    for (const ClockSource& source : ClockSources()) {
        clockTexts.push_back(source.text);
    }
    controls.clockSource = FilledList(clockTexts, kDefaultClockSourceItem);
    controls.bootSize = BootSizeList(chip);
}

void RecomputeField(ConfigEditorState& editor, const ChipModel& chip, ConfigFieldId id) {
    const ConfigControls& controls = editor.controls;
    switch (id) {
    case ConfigFieldId::Low:
        editor.low.text = chip.isMcs51()
                              ? formatConfigByte(SingleByteView(controls), ByteDigits::TwoDigits)
                              : formatConfigByte(EncodeLowByte(controls), ByteDigits::NoLeadingZero);
        break;
    case ConfigFieldId::High:
        editor.high.text = formatConfigByte(EncodeHighByte(controls), ByteDigits::NoLeadingZero);
        break;
    case ConfigFieldId::Extended:
        editor.extended.text = formatConfigByte(EncodeExtendedByte(controls), ByteDigits::NoLeadingZero);
        break;
    }
}

void ChangeClockSource(ConfigEditorState& editor, const ChipModel& chip) {
    ConfigControls& controls = editor.controls;
    const int clockItem = controls.clockSource.item();
    if (!chip.isMcs51() && clockItem >= 0 && clockItem < kClockSourceCount) {
        // The old index cannot be carried over, because it may mean another delay or nothing in
        // the new group: item 7 of group D lies past the three texts of group C.
        controls.startUp =
            FilledList(StartUpTexts(ClockSources()[static_cast<std::size_t>(clockItem)].group), 0);
    }
    RecomputeField(editor, chip, ConfigFieldId::Low);
}

void MarkFieldTyped(ConfigEditorState& editor, ConfigFieldId id) {
    editor.field(id).typed = true;
}

ApplyOutcome ApplyTypedField(ConfigEditorState& editor, const ChipModel& chip, ConfigFieldId id,
                             report::OperatorLog& log, report::Prompt& prompt) {
    ConfigField& field = editor.field(id);
    if (!field.typed) {
        return ApplyOutcome::NotMarked;
    }
    // Clearing the mark before parsing means a refused text is not tried again until
    // MarkFieldTyped runs.
    field.typed = false;
    const FieldValue parsed = parseConfigField(field.text);
    // For example, "0x123" has five characters and goes to the log, while "zz12" passes the length
    // and digit check, fails as a decimal number and goes to the prompt.
    if (parsed.status == FieldTextStatus::BadText) {
        log.append(FieldErrorText(id));
        return ApplyOutcome::BadText;
    }
    if (parsed.status == FieldTextStatus::NotANumber) {
        prompt.showError(FieldErrorText(id));
        return ApplyOutcome::NotANumber;
    }

    ConfigControls& controls = editor.controls;
    const std::array<bool, 5> checksBefore = CheckStates(controls, id);
    switch (id) {
    case ConfigFieldId::Low:
        if (chip.isMcs51()) {
            DecodeSingleByte(parsed.value, controls);
        } else {
            DecodeLowByte(parsed.value, controls);
        }
        break;
    case ConfigFieldId::High:
        // Bit 5 has no control and is encoded as 0, so the text drops it even when no check box
        // changes: 0xFF becomes 0xDF.
        if ((parsed.value & 0x20) != 0) {
            field.text = formatConfigByte(parsed.value & 0xDF, ByteDigits::TwoDigits);
        }
        DecodeHighByte(parsed.value, controls);
        break;
    case ConfigFieldId::Extended:
        DecodeExtendedByte(parsed.value, controls);
        break;
    }
    // A change in the lists alone does not rewrite the text: "E4" typed while BODLEVEL and BODEN
    // are unchecked stays "E4", since its bits 7 and 6 are both 1. Once a box changes, the text is
    // replaced by the encoded form.
    if (CheckStates(controls, id) != checksBefore) {
        RecomputeField(editor, chip, id);
    }
    return ApplyOutcome::Applied;
}

std::string_view FieldErrorText(ConfigFieldId id) {
    switch (id) {
    case ConfigFieldId::High:
        return "Некорректное значение в поле старшего конфигурационного байта";
    case ConfigFieldId::Extended:
        return "Некорректное значение в поле расширенного конфигурационного байта";
    case ConfigFieldId::Low:
        break;
    }
    return "Некорректное значение в поле младшего конфигурационного байта";
}

} // namespace strizh::chips
