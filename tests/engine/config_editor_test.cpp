/*
 * Exercises the state behind the configuration tab, where lists and check boxes are one view of
 * the bytes and the text fields another. RecomputeField and ChangeClockSource turn controls into
 * field text, while ApplyTypedField parses a marked field and sets the controls from it. The chip
 * is an argument of these calls, so the lists follow a new chip only after
 * ArrangeConfigEditorForChip or InitialConfigEditor has run for it. A checked box stands for a
 * programmed bit, which is 0 in the byte.
 */
#include "chips/ConfigEditor.h"
#include "chips/ConfigTables.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

namespace strizh::chips {
namespace {

using testing::RecordingLog;
using testing::RecordingPrompt;

// These four helpers pick chips by table position, so the expected lists and bytes below depend on
// the order of the chip table.
const ChipModel& Lm101() {
    return chipAt(0);
}
const ChipModel& Atmega16() {
    return chipAt(1);
}
const ChipModel& Atmega128() {
    return chipAt(3);
}
const ChipModel& Lm201() {
    return chipAt(5);
}

// Each test gets a fresh fixture. The editor starts arranged for Lm101 while chip points at
// Atmega16; a test for another chip family changes the pointer and rearranges the lists itself.
class ConfigEditorTest : public ::testing::Test {
  protected:
    // Plays the operator's part: puts the text in, marks the field as typed, then applies it.
    // Without the mark ApplyTypedField returns NotMarked and leaves the text unparsed.
    ApplyOutcome Type(ConfigFieldId id, const std::string& text) {
        editor.field(id).text = text;
        MarkFieldTyped(editor, id);
        return ApplyTypedField(editor, *chip, id, log, prompt);
    }

    const ChipModel* chip = &Atmega16();
    ConfigEditorState editor = InitialConfigEditor(Lm101());
    RecordingLog log;
    RecordingPrompt prompt;
};

TEST_F(ConfigEditorTest, InitialState) {
    // The texts do not come from the controls at the start: the same controls recompute to 0xE1
    // for the low byte, as a later test shows. The second member of ConfigField is the typed mark.
    EXPECT_EQ(editor.low, (ConfigField{"0xFF", false}));
    EXPECT_EQ(editor.high, (ConfigField{"0xFF", false}));
    EXPECT_EQ(editor.extended, (ConfigField{"0xFF", false}));
    const ConfigControls& c = editor.controls;
    EXPECT_TRUE(c.m103);
    for (bool box :
         {c.highBit7, c.highBit6, c.ckopt, c.eesave, c.bootReset, c.bodLevel, c.bodEnable, c.extendedWdton}) {
        EXPECT_FALSE(box);
    }
    EXPECT_EQ(c.bootSize.items, (std::vector<std::string>{"Объем области загрузчика - 1024 слова",
                                                          "Объем области загрузчика - 512 слов",
                                                          "Объем области загрузчика - 256 слов",
                                                          "Объем области загрузчика - 128 слов"}));
    EXPECT_EQ(c.bootSize.selected, 0);
    // Start-up item 2 and clock item 1 become bits 10 and 0001, the lower part of 0xE1.
    EXPECT_EQ(c.startUp.selected, 2);
    EXPECT_EQ(c.startUp.items[2], "Задержка после сброса 65 мс. Задержка по пробуждении - 6 СК");
    EXPECT_EQ(c.clockSource.items.size(), 13u);
    EXPECT_EQ(c.clockSource.selected, 1);
    EXPECT_EQ(c.serialProgramming.items[0], "Запрет последовательного программирования");
    EXPECT_EQ(c.serialProgramming.selected, 0);
    EXPECT_EQ(c.clockDoubling.items[0], "Удвоение частоты разрешено (x2)");
    EXPECT_EQ(c.clockDoubling.selected, 0);
}

TEST_F(ConfigEditorTest, ChipSelectionRebuildsListsAndKeepsChecksAndFields) {
    // All four values differ from the defaults, so the checks below can tell what the arrangement
    // keeps (boxes, text) from what it resets (selections).
    editor.controls.eesave = true;
    editor.controls.startUp.selected = 0;
    editor.controls.bootSize.selected = 3;
    editor.low.text = "0x12";

    ArrangeConfigEditorForChip(editor, Atmega128());
    EXPECT_TRUE(editor.controls.eesave);
    EXPECT_EQ(editor.low.text, "0x12");
    EXPECT_EQ(editor.controls.startUp.selected, 2);
    EXPECT_EQ(editor.controls.clockSource.selected, 1);
    EXPECT_EQ(editor.controls.bootSize.selected, 0);
    EXPECT_EQ(editor.controls.bootSize.items,
              (std::vector<std::string>{
                  "Объем области загрузчика - 4096 слова", "Объем области загрузчика - 2048 слов",
                  "Объем области загрузчика - 1024 слов", "Объем области загрузчика - 512 слов"}));

    // On this chip the start-up list holds the user page choice instead, and both lists shrink to
    // two items. The selections go to 0, since the old start-up index 2 would lie past the end.
    ArrangeConfigEditorForChip(editor, Lm201());
    EXPECT_EQ(editor.controls.startUp.items, (std::vector<std::string>{"Страница пользователя запрещена",
                                                                       "Страница пользователя разрешена"}));
    EXPECT_EQ(editor.controls.clockSource.items,
              (std::vector<std::string>{"Внешний генератор", "Кварцевый резонатор"}));
    EXPECT_EQ(editor.controls.startUp.selected, 0);
    EXPECT_EQ(editor.controls.clockSource.selected, 0);
    EXPECT_TRUE(editor.controls.eesave);
}

TEST_F(ConfigEditorTest, RecomputeLowFieldFromControls) {
    // Unchecked BOD boxes give 11, start-up item 2 gives 10 and clock item 1 gives 0001: 1110
    // 0001. Checking bodEnable then clears bit 6, which makes 1010 0001, or 0xA1.
    RecomputeField(editor, *chip, ConfigFieldId::Low);
    EXPECT_EQ(editor.low.text, "0xE1");
    editor.controls.bodEnable = true;
    RecomputeField(editor, *chip, ConfigFieldId::Low);
    EXPECT_EQ(editor.low.text, "0xA1");
}

TEST_F(ConfigEditorTest, RecomputeHighAndExtendedFieldsWithoutLeadingZero) {
    // The five boxes clear bits 7, 6, 4, 3 and 0, and bit 5 is 0 in the recomputed byte as well.
    // What remains is the boot size in bits 2 and 1, so item 3 gives 0x6.
    editor.controls.highBit7 = editor.controls.highBit6 = editor.controls.ckopt = editor.controls.eesave =
        true;
    editor.controls.bootReset = true;
    editor.controls.bootSize.selected = 0;
    RecomputeField(editor, *chip, ConfigFieldId::High);
    EXPECT_EQ(editor.high.text, "0x0");
    editor.controls.bootSize.selected = 3;
    RecomputeField(editor, *chip, ConfigFieldId::High);
    EXPECT_EQ(editor.high.text, "0x6");
    // m103 is checked and clears bit 1, extendedWdton is not and leaves bit 0 set: 0xFD.
    RecomputeField(editor, Atmega128(), ConfigFieldId::Extended);
    EXPECT_EQ(editor.extended.text, "0xFD");
}

TEST_F(ConfigEditorTest, ClockSourceChangeRefillsTheStartUpListBeforeTheRecompute) {
    // The last clock item brings the start-up list of group D, whose selection restarts at 0. The
    // byte 0xCE is 1100 1110, with start-up bits 00; a recompute before the refill would still
    // have used the old selection, 2.
    editor.controls.clockSource.selected = 12;
    ChangeClockSource(editor, *chip);
    EXPECT_EQ(editor.controls.startUp.items, FilledList(StartUpTexts(StartUpGroup::D), 0).items);
    EXPECT_EQ(editor.controls.startUp.selected, 0);
    EXPECT_EQ(editor.low.text, "0xCE");

    editor.controls.clockSource.selected = 6;
    ChangeClockSource(editor, *chip);
    EXPECT_EQ(editor.controls.startUp.items.size(), 4u);
    EXPECT_EQ(editor.low.text, "0xC6");
}

TEST_F(ConfigEditorTest, ClockSourceWithoutItemKeepsTheStartUpList) {
    const ListState startUp = editor.controls.startUp;
    // With no clock item there is no group to fill the list from. The list keeps its selection 2,
    // yet the byte is 1100 0000: the start-up bits are 00 as well as the clock bits.
    editor.controls.clockSource.selected = -1;
    ChangeClockSource(editor, *chip);
    EXPECT_EQ(editor.controls.startUp, startUp);
    EXPECT_EQ(editor.low.text, "0xC0");
}

TEST_F(ConfigEditorTest, Lm201OscillatorChangeKeepsTheUserPageList) {
    // startUp holds the user page list here, so a refill by clock source would replace it with
    // start-up times. The crystal sets bit 3 and the forbidden user page bit 2, giving 0x0C; this
    // chip's byte is written with two digits.
    chip = &Lm201();
    ArrangeConfigEditorForChip(editor, *chip);
    const ListState userPage = editor.controls.startUp;
    editor.controls.clockSource.selected = 1; // "Кварцевый резонатор"
    ChangeClockSource(editor, *chip);
    EXPECT_EQ(editor.controls.startUp, userPage);
    EXPECT_EQ(editor.low.text, "0x0C");
}

TEST_F(ConfigEditorTest, TypedE1InTheLowFieldSelectsInternalRcAndKeepsTheText) {
    // Moves away from the internal RC first, so that typing 0xe1 has to change the clock selection
    // and refill the start-up list.
    editor.controls.clockSource.selected = 12;
    ChangeClockSource(editor, *chip);
    EXPECT_EQ(Type(ConfigFieldId::Low, "0xe1"), ApplyOutcome::Applied);
    EXPECT_EQ(editor.controls.clockSource.selected, 1);
    EXPECT_EQ(editor.controls.startUp.items, FilledList(StartUpTexts(StartUpGroup::A), 0).items);
    EXPECT_EQ(editor.controls.startUp.selected, 2);
    EXPECT_FALSE(editor.controls.bodLevel);
    EXPECT_FALSE(editor.controls.bodEnable);
    EXPECT_EQ(editor.low, (ConfigField{"0xe1", false})); // no check box changed
    EXPECT_TRUE(log.lines.empty());
}

TEST_F(ConfigEditorTest, Typed3FSelectsTheCrystalAndRecomputesBecauseChecksChanged) {
    // 0x3F is 0011 1111. Bits 7 and 6 are clear, so both BOD boxes become checked, and that change
    // triggers the recompute, seen in the capital F. Start-up item 7 stands for bits 11 together
    // with the lowest clock bit; item 0 of the same list gave 1110 above.
    EXPECT_EQ(Type(ConfigFieldId::Low, "0x3f"), ApplyOutcome::Applied);
    EXPECT_EQ(editor.controls.clockSource.selected, 12);
    EXPECT_EQ(editor.controls.startUp.selected, 7);
    EXPECT_TRUE(editor.controls.bodLevel);
    EXPECT_TRUE(editor.controls.bodEnable);
    EXPECT_EQ(editor.low.text, "0x3F");
}

TEST_F(ConfigEditorTest, TypedFFInTheHighFieldClearsBit5) {
    // No box changes here, as 0xDF leaves them all unchecked, so the new text comes from clearing
    // bit 5 alone. The second round starts with the boxes checked and reaches 0xDF through the
    // recompute.
    EXPECT_EQ(Type(ConfigFieldId::High, "0xff"), ApplyOutcome::Applied);
    EXPECT_EQ(editor.high.text, "0xDF");
    EXPECT_EQ(editor.controls.bootSize.selected, 3);

    editor.controls.highBit7 = editor.controls.highBit6 = editor.controls.ckopt = editor.controls.eesave =
        true;
    editor.controls.bootReset = true;
    EXPECT_EQ(Type(ConfigFieldId::High, "0xff"), ApplyOutcome::Applied);
    EXPECT_EQ(editor.high.text, "0xDF");
    for (bool box : {editor.controls.highBit7, editor.controls.highBit6, editor.controls.ckopt,
                     editor.controls.eesave, editor.controls.bootReset}) {
        EXPECT_FALSE(box);
    }
    // Bit 5 rewritten with two digits; a later recompute drops the leading zero.
    EXPECT_EQ(Type(ConfigFieldId::High, "0x2b"), ApplyOutcome::Applied);
    // 0x2B without bit 5 is 0000 1011. Bits 7, 6 and 4 are clear and check their boxes, so the
    // recompute writes the text again as 0xB.
    EXPECT_EQ(editor.high.text, "0xB");
}

TEST_F(ConfigEditorTest, TwoDigitsApplyTheirByteAndZeroProgramsEveryBit) {
    // The editor and the chip pointer have to change together, because Type applies the text for
    // whatever chip points at.
    editor = InitialConfigEditor(Atmega128());
    chip = &Atmega128();
    ASSERT_EQ(Type(ConfigFieldId::Low, "E4"), ApplyOutcome::Applied);
    EXPECT_EQ(editor.controls.clockSource.selected, 4); // clock select 0100: internal RC 8 MHz
    EXPECT_EQ(editor.controls.startUp.selected, 2);
    ASSERT_EQ(Type(ConfigFieldId::Low, "00"), ApplyOutcome::Applied);
    ASSERT_EQ(Type(ConfigFieldId::High, "00"), ApplyOutcome::Applied);
    ASSERT_EQ(Type(ConfigFieldId::Extended, "0"), ApplyOutcome::Applied);
    const ConfigControls& c = editor.controls;
    for (bool box : {c.highBit7, c.highBit6, c.ckopt, c.eesave, c.bootReset, c.bodLevel, c.bodEnable, c.m103,
                     c.extendedWdton}) {
        EXPECT_TRUE(box);
    }
    EXPECT_EQ(c.bootSize.selected, 0);
    EXPECT_EQ(c.clockSource.selected, 0);
    EXPECT_EQ(c.startUp.selected, 0);
    EXPECT_EQ(editor.low.text, "0x0");
    EXPECT_EQ(editor.high.text, "0x0");
    // Bits 7 to 2 have no control and stay 1 in the recomputed text, even though 0 was typed.
    EXPECT_EQ(editor.extended.text, "0xFC");
}

TEST_F(ConfigEditorTest, EmptyOr0xIsTheFieldsErrorAndChangesNothing) {
    for (const char* text : {"", "0x", "zz"}) {
        const ConfigControls controls = editor.controls;
        // Cleared on each round because the whole log is compared, not just its last line.
        log.lines.clear();
        EXPECT_EQ(Type(ConfigFieldId::Low, text), ApplyOutcome::BadText) << '"' << text << '"';
        EXPECT_EQ(log.lines,
                  (std::vector<std::string>{"Некорректное значение в поле младшего конфигурационного байта"}));
        EXPECT_EQ(editor.controls, controls);
        // A rejected text stays in the field but loses its mark, so applying again without typing
        // would give NotMarked.
        EXPECT_EQ(editor.low, (ConfigField{text, false}));
    }
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ConfigEditorTest, LabelClickWithoutTypingDoesNothing) {
    // This text would be an error if it were parsed. The silent result shows that the mark is
    // tested first.
    editor.low.text = "0x1ff";
    const ConfigEditorState before = editor;
    EXPECT_EQ(ApplyTypedField(editor, *chip, ConfigFieldId::Low, log, prompt), ApplyOutcome::NotMarked);
    EXPECT_EQ(editor, before);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ConfigEditorTest, BadTextAppendsTheFieldsErrorLineAndChangesNothingElse) {
    const struct {
        ConfigFieldId id;
        const char* line;
    } cases[] = {
        {ConfigFieldId::Low, "Некорректное значение в поле младшего конфигурационного байта"},
        {ConfigFieldId::High, "Некорректное значение в поле старшего конфигурационного байта"},
        {ConfigFieldId::Extended, "Некорректное значение в поле расширенного конфигурационного байта"},
    };
    // The earlier line and the clears count show that errors are appended to the log and do not
    // replace it.
    log.lines = {"earlier line"};
    for (const auto& c : cases) {
        const ConfigControls controls = editor.controls;
        EXPECT_EQ(Type(c.id, "0x1ff"), ApplyOutcome::BadText);
        EXPECT_EQ(log.lines.back(), c.line);
        EXPECT_EQ(editor.controls, controls);
        EXPECT_EQ(editor.field(c.id), (ConfigField{"0x1ff", false}));
    }
    EXPECT_EQ(log.lines.front(), "earlier line");
    EXPECT_EQ(log.clears, 0);
    EXPECT_TRUE(prompt.messages.empty());
}

TEST_F(ConfigEditorTest, TextThatIsNoNumberShowsTheFieldsErrorText) {
    const ConfigControls controls = editor.controls;
    // zz1 passes the length and digit check and fails only when converted. That kind of error goes
    // to the prompt, whereas BadText goes to the log.
    EXPECT_EQ(Type(ConfigFieldId::High, "zz1"), ApplyOutcome::NotANumber);
    EXPECT_EQ(prompt.messages,
              (std::vector<std::string>{"Некорректное значение в поле старшего конфигурационного байта"}));
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(editor.controls, controls);
    EXPECT_EQ(editor.high, (ConfigField{"zz1", false}));
}

TEST_F(ConfigEditorTest, DecimalTextIsAccepted) {
    // 254 is 1111 1110: bit 1 set unchecks m103 and bit 0 clear checks extendedWdton, the reverse
    // of the initial state.
    EXPECT_EQ(Type(ConfigFieldId::Extended, "254"), ApplyOutcome::Applied); // 0xFE
    EXPECT_FALSE(editor.controls.m103);
    EXPECT_TRUE(editor.controls.extendedWdton);
    EXPECT_EQ(editor.extended.text, "0xFE"); // both boxes changed: recomputed
}

TEST_F(ConfigEditorTest, SingleByteAppliesOntoTheFour8051Lists) {
    chip = &Lm201();
    ArrangeConfigEditorForChip(editor, *chip);
    // 0x0B is 0000 1011: bit 4 clear forbids serial programming, bit 3 selects the crystal, bit 2
    // clear allows the user page and bit 1 leaves the clock undoubled.
    EXPECT_EQ(Type(ConfigFieldId::Low, "0x0B"), ApplyOutcome::Applied);
    EXPECT_EQ(editor.controls.serialProgramming.selected, 0);
    EXPECT_EQ(editor.controls.clockDoubling.selected, 1);
    EXPECT_EQ(editor.controls.startUp.selected, 1);
    EXPECT_EQ(editor.controls.clockSource.selected, 1);
    EXPECT_EQ(editor.low.text, "0x0B"); // no check boxes: the text stays as typed
    // Bit 0 belongs to none of the four lists and comes out as 0, so 0x0B turns into 0x0A once the
    // byte is built from them.
    RecomputeField(editor, *chip, ConfigFieldId::Low);
    EXPECT_EQ(editor.low.text, "0x0A");
}

} // namespace
} // namespace strizh::chips
