#pragma once

#include "chips/ChipModel.h"
#include "chips/ConfigBytes.h"
#include "report/OperatorLog.h"
#include "report/Prompt.h"

#include <string>
#include <string_view>

// The configuration tab's editor as plain state and the actions the window binds to its events.
// The window mirrors the state into its controls: check boxes, list items and selections, field
// texts, and label colours (a typed mark is red on Label3 and Label2, maroon on Label7).
namespace strizh::chips {

enum class ConfigFieldId {
    Low,      // Edit3 with Label3; the single byte of an 8051-compatible chip
    High,     // Edit4 with Label2
    Extended, // Edit8 with Label7
};

struct ConfigField {
    std::string text = "0xFF";
    bool typed = false; // the label carries the typed mark

    bool operator==(const ConfigField&) const = default;
};

struct ConfigEditorState {
    ConfigControls controls;
    ConfigField low;
    ConfigField high;
    ConfigField extended;

    [[nodiscard]] ConfigField& field(ConfigFieldId id);
    [[nodiscard]] const ConfigField& field(ConfigFieldId id) const;
    bool operator==(const ConfigEditorState&) const = default;
};

// The state at window creation for the first chip: every field "0xFF", CheckBox12 checked and
// every other box unchecked, boot size item 0, start-up item 2 of group A, clock source item 1,
// and both 8051 lists (filled once, here) on item 0.
[[nodiscard]] ConfigEditorState InitialConfigEditor(const ChipModel& chip);

// What a chip selection does to the editor: the lists of the chip's family are refilled with
// their defaults; check states and field texts stay.
void ArrangeConfigEditorForChip(ConfigEditorState& editor, const ChipModel& chip);

// The operator changed a control of the byte: its field shows the byte recomputed from the
// controls (two digits for the 8051 single byte, else without leading zero).
void RecomputeField(ConfigEditorState& editor, const ChipModel& chip, ConfigFieldId id);

// The operator picked a clock source (already set in controls.clockSource). On an AVR-compatible
// chip the start-up list is refilled for the source's group with item 0 selected; then the low
// field is recomputed. A clock source list without a selected item leaves the start-up list as is.
void ChangeClockSource(ConfigEditorState& editor, const ChipModel& chip);

// A key was released in the field.
void MarkFieldTyped(ConfigEditorState& editor, ConfigFieldId id);

enum class ApplyOutcome {
    NotMarked,  // the label carried no typed mark: nothing happened
    Applied,    // the byte was decoded onto the controls
    BadText,    // the field's error line was appended to the log
    NotANumber, // the operator was shown the field's error text
};

// The operator clicked the field's label: applies the typed value onto the byte's controls.
// The mark is cleared whether or not the text is accepted; a refused text changes nothing else.
ApplyOutcome ApplyTypedField(ConfigEditorState& editor, const ChipModel& chip, ConfigFieldId id,
                             report::OperatorLog& log, report::Prompt& prompt);

// "Некорректное значение в поле ... конфигурационного байта" for the field.
[[nodiscard]] std::string_view FieldErrorText(ConfigFieldId id);

} // namespace strizh::chips
