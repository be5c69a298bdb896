/*
 * Runs the reading, comparing and writing of configuration bytes against a simulated adapter and
 * chip, and checks the exact packets, the log and the editor. Reading turns the chip's bytes into
 * field texts and control selections; comparing and writing start from the controls alone and
 * encode them again. With a connection, a session is enable, one exchange per byte, then leave,
 * and a refused enable still ends with the leave. Tests that compare after reading rely on that
 * first read to bring the controls into agreement with the chip.
 */
#include "chips/ConfigEditor.h"
#include "engine/support/OperationRig.h"
#include "operations/ConfigOperations.h"

#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using chips::ConfigEditorState;
using chips::ConfigField;
using operations::OperationStatus;
using sim::BulkStep;
using sim::ConfigByte;
using sim::Read;
using sim::TransferFault;
using sim::Write;

// A failed comparison ends with this line and the advice below it, as a pair and in this order.
const std::string kCompareError = "Ошибка сравнения";
const std::string kSlowDown = "Рекомендация: уменьшите скорость работы в меню \"Установки\"";

// An exchange stands for two recorded steps, the write and the read of its reply. The second
// argument is compared as well: 5000 for entering and leaving programming mode, 1000 for a single
// byte.
const auto kEnable = Exchange({0xAC, 0x53, 0x00, 0x00}, 5000);
const auto kLeave = Exchange({0xAA, 0xAA, 0x00, 0x00}, 5000);
// The low and the extended byte share the command 0x50 and differ only in the second byte, so a
// fault aimed at one of them has to name both bytes.
const auto kReadLow = Exchange({0x50, 0x00, 0x00, 0x00}, 1000);
const auto kReadHigh = Exchange({0x58, 0x08, 0x00, 0x00}, 1000);
const auto kReadExtended = Exchange({0x50, 0x08, 0x00, 0x00}, 1000);

// The editor is first built for chip 0 and then arranged for the chip under test, so its controls
// hold the defaults and not values read from the chip. The base is constructed first, which makes
// chip usable in the constructor body.
struct ConfigRig : OperationRig {
    explicit ConfigRig(int chipIndex)
        : OperationRig(chipIndex), editor(chips::InitialConfigEditor(chips::chipAt(0))) {
        chips::ArrangeConfigEditorForChip(editor, chip);
    }
    ConfigEditorState editor;
};

TEST(ReadConfigBytes, Atmega16ShowsE1And99) {
    ConfigRig rig(1);
    rig.simChip().setConfigByte(ConfigByte::Low, 0xE1);
    rig.simChip().setConfigByte(ConfigByte::High, 0x99);
    // Both selections differ from the expected 1 and 0, so the checks below pass only if the read
    // really decodes the bytes into the controls.
    rig.editor.controls.clockSource.selected = 12;
    rig.editor.controls.bootSize.selected = 3;

    const auto result = operations::ReadConfigBytes(rig.link, rig.chip, rig.editor);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.bytesRead, 2u);
    EXPECT_EQ(rig.log.lines, Lines({"Чтение выполнено"}));
    EXPECT_EQ(rig.editor.low.text, "0xE1");
    EXPECT_EQ(rig.editor.high.text, "0x99");
    // This chip has no extended byte: two bytes are read and the third field is filled with 0xFF.
    EXPECT_EQ(rig.editor.extended.text, "0xFF");
    const chips::ConfigControls& c = rig.editor.controls;
    // 0xE1 is 1110 0001: the low four bits 0001 give clock item 1, and bits 5 and 4, being 10,
    // give start-up item 2.
    EXPECT_EQ(c.clockSource.selected, 1);
    EXPECT_EQ(c.startUp.selected, 2);
    EXPECT_EQ(c.startUp.items.size(), 3u);
    // 0x99 is 1001 1001, and a box is ticked when its bit is 0. Bit 6 is 0, so highBit6 is the
    // only ticked box of this byte; bits 2 and 1, being 00, select boot size item 0.
    EXPECT_FALSE(c.highBit7);
    EXPECT_TRUE(c.highBit6);
    EXPECT_FALSE(c.ckopt);
    EXPECT_FALSE(c.eesave);
    EXPECT_EQ(c.bootSize.selected, 0);
    EXPECT_FALSE(c.bootReset);
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kReadLow, kReadHigh, kLeave}));
}

TEST(ReadConfigBytes, ReadsTheBytesOfTheChipsLayout) {
    const std::vector<BulkStep> two = Sequence({kEnable, kReadLow, kReadHigh, kLeave});
    const std::vector<BulkStep> three = Sequence({kEnable, kReadLow, kReadHigh, kReadExtended, kLeave});
    const std::vector<BulkStep> one = Sequence({kEnable, kReadLow, kLeave});
    // Ordered by chip index. If kChipCount grows without a new entry here, that chip gets an empty
    // sequence and the test fails for it.
    const std::vector<BulkStep> expected[chips::kChipCount] = {two, two, two, three, three, one, one};
    for (int index = 0; index < chips::kChipCount; ++index) {
        ConfigRig rig(index);
        operations::ReadConfigBytes(rig.link, rig.chip, rig.editor);
        EXPECT_EQ(rig.steps(), expected[index]) << rig.chip.labelText;
        EXPECT_EQ(rig.log.lines, Lines({"Чтение выполнено"})) << rig.chip.labelText;
    }
}

TEST(ReadConfigBytes, Mcs51SingleByteGoesToTheFourListsAndTheOtherFieldsShowFF) {
    ConfigRig rig(5);
    rig.simChip().setConfigByte(ConfigByte::Low, 0x1B);
    // An old text that must be replaced, although this chip has no high byte to read.
    rig.editor.high.text = "0x12";
    operations::ReadConfigBytes(rig.link, rig.chip, rig.editor);
    EXPECT_EQ(rig.editor.low.text, "0x1B");
    EXPECT_EQ(rig.editor.high.text, "0xFF");
    EXPECT_EQ(rig.editor.extended.text, "0xFF");
    // 0x1B is 0001 1011. Bit 0 is set, which shows serial programming item 0; bit 2 is clear,
    // which gives start-up item 1; bits 1 and 3 are set and give item 1 in the two other lists.
    EXPECT_EQ(rig.editor.controls.serialProgramming.selected, 0);
    EXPECT_EQ(rig.editor.controls.clockDoubling.selected, 1);
    EXPECT_EQ(rig.editor.controls.startUp.selected, 1);
    EXPECT_EQ(rig.editor.controls.clockSource.selected, 1);
}

TEST(ReadConfigBytes, RefusedEnableShowsAndDecodesFF) {
    ConfigRig rig(3);
    rig.adapter.removeChip();
    const auto result = operations::ReadConfigBytes(rig.link, rig.chip, rig.editor);
    EXPECT_EQ(result.status, OperationStatus::EnableRefused);
    // The progress line stays in front of the hints because no result line replaces it, unlike
    // after a successful read.
    EXPECT_EQ(rig.log.lines, LinesThenHints({"Чтение..."}));
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kLeave}));
    EXPECT_EQ(rig.editor.low.text, "0xFF");
    EXPECT_EQ(rig.editor.high.text, "0xFF");
    EXPECT_EQ(rig.editor.extended.text, "0xFF");
    const chips::ConfigControls& c = rig.editor.controls;
    // The controls follow the 0xFF shown in the fields: all bits set select clock item 12,
    // start-up item 7 and boot size item 3. Item 7 also shows that this clock has a longer
    // start-up list than the three items of 0xE1.
    EXPECT_EQ(c.clockSource.selected, 12);
    EXPECT_EQ(c.startUp.selected, 7);
    EXPECT_EQ(c.bootSize.selected, 3);
    // Set bits mean unticked boxes. Chip 3 has an extended byte, so m103 and extendedWdton are
    // covered too.
    for (bool box : {c.highBit7, c.highBit6, c.ckopt, c.eesave, c.bootReset, c.bodLevel, c.bodEnable, c.m103,
                     c.extendedWdton}) {
        EXPECT_FALSE(box);
    }
}

TEST(ReadConfigBytes, ByteWhoseReplyNeverArrivedKeepsItsControlsAndTheErrorLine) {
    ConfigRig rig(1);
    rig.simChip().setConfigByte(ConfigByte::Low, 0x3F);
    rig.adapter.holdBackReply({0x58, 0x08});
    rig.editor.high.text = "0x12";
    // The box is ticked by hand: decoding either 0xFF or a byte such as 0x99, both with bit 3 set,
    // would untick it.
    rig.editor.controls.eesave = true;
    const chips::ConfigControls before = rig.editor.controls;

    const auto result = operations::ReadConfigBytes(rig.link, rig.chip, rig.editor);
    // A lost reply does not end the session. Only the byte concerned keeps its old text and
    // controls, while a refused enable puts 0xFF everywhere.
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.failedTransfers, 1u);
    EXPECT_EQ(result.bytesRead, 1u);
    EXPECT_EQ(rig.log.lines, Lines({"Чтение...", "ERR\n"}));
    EXPECT_EQ(rig.editor.high.text, "0x12");
    EXPECT_TRUE(rig.editor.controls.eesave);
    EXPECT_EQ(rig.editor.controls.bootSize, before.bootSize);
    // The low byte did arrive.
    EXPECT_EQ(rig.editor.low.text, "0x3F");
    EXPECT_EQ(rig.editor.controls.clockSource.selected, 12);
    EXPECT_FALSE(rig.adapter.programmingMode());
}

TEST(ConfigOperations, WithoutConnectionOnlyTheRedLine) {
    ConfigRig rig(1);
    rig.link.connected = false;
    const ConfigEditorState before = rig.editor;
    EXPECT_EQ(operations::ReadConfigBytes(rig.link, rig.chip, rig.editor).status,
              OperationStatus::NotConnected);
    EXPECT_EQ(operations::CompareConfigBytes(rig.link, rig.chip, rig.editor.controls).status,
              OperationStatus::NotConnected);
    EXPECT_EQ(operations::WriteConfig(rig.link, rig.chip, rig.editor.controls, true).status,
              OperationStatus::NotConnected);
    // Three refused calls leave one line, not three, so a call does not add to what the one before
    // it logged.
    EXPECT_EQ(rig.log.lines, Lines({"USB программатор не подключен! Проверьте подключение"}));
    EXPECT_EQ(rig.log.colour, report::LogColour::Red);
    // Without a connection the editor is not touched at all, in contrast to the 0xFF that a
    // refused enable leaves in it.
    EXPECT_EQ(rig.editor, before);
    EXPECT_TRUE(rig.steps().empty());
}

TEST(CompareConfigBytes, JudgesTheControlsNotTheFields) {
    ConfigRig rig(3);
    operations::ReadConfigBytes(rig.link, rig.chip, rig.editor);
    // The texts now disagree with the chip while the controls still agree, so a match proves that
    // the fields are not consulted.
    rig.editor.low.text = rig.editor.high.text = rig.editor.extended.text = "0x00";
    // Drops the packets of the read above; otherwise they would come first in the steps checked
    // below.
    rig.bus.clearTranscript();

    const auto match = operations::CompareConfigBytes(rig.link, rig.chip, rig.editor.controls);
    EXPECT_EQ(match.matched, true);
    EXPECT_EQ(rig.log.lines, Lines({"Совпадение"}));
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kReadLow, kReadHigh, kReadExtended, kLeave}));

    // One control of the extended byte is enough to turn the match into a mismatch.
    rig.editor.controls.m103 = !rig.editor.controls.m103;
    const auto mismatch = operations::CompareConfigBytes(rig.link, rig.chip, rig.editor.controls);
    EXPECT_EQ(mismatch.matched, false);
    EXPECT_EQ(rig.log.lines, Lines({kCompareError, kSlowDown}));
}

TEST(CompareConfigBytes, ListWithoutItemFails) {
    ConfigRig rig(1);
    operations::ReadConfigBytes(rig.link, rig.chip, rig.editor);
    // With -1 no item is selected. The controls agreed with the chip until now, so this list alone
    // causes the failure, which is reported as an ordinary mismatch.
    rig.editor.controls.bootSize.selected = -1;
    EXPECT_EQ(operations::CompareConfigBytes(rig.link, rig.chip, rig.editor.controls).matched, false);
    EXPECT_EQ(rig.log.lines, Lines({kCompareError, kSlowDown}));
}

TEST(CompareConfigBytes, RefusedEnableGivesNoResultLine) {
    ConfigRig rig(1);
    rig.adapter.removeChip();
    const auto result = operations::CompareConfigBytes(rig.link, rig.chip, rig.editor.controls);
    EXPECT_EQ(result.status, OperationStatus::EnableRefused);
    // matched is optional: empty means that nothing was compared, false means that the comparison
    // failed.
    EXPECT_FALSE(result.matched.has_value());
    EXPECT_EQ(rig.log.lines, LinesThenHints({"Сравнение..."}));
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kLeave}));
}

TEST(CompareConfigBytes, ByteThatNeverArrivedFails) {
    ConfigRig rig(1);
    operations::ReadConfigBytes(rig.link, rig.chip, rig.editor);
    rig.adapter.holdBackReply({0x50, 0x00});
    const auto result = operations::CompareConfigBytes(rig.link, rig.chip, rig.editor.controls);
    // An enabled session always reaches a verdict here: a byte that did not arrive counts as
    // different, and the result lines take the place of the error line.
    EXPECT_EQ(result.matched, false);
    EXPECT_EQ(result.failedTransfers, 1u);
    EXPECT_EQ(rig.log.lines, Lines({kCompareError, kSlowDown}));
}

TEST(WriteConfig, WritesTheEncodedBytesOfEachLayout) {
    // A state that differs from the factory bytes in every byte.
    for (int index : {1, 3, 5}) {
        ConfigRig rig(index);
        chips::ConfigEditorState& editor = rig.editor;
        if (rig.chip.isMcs51()) {
            editor.controls.clockSource.selected = 1;
            editor.controls.startUp.selected = 1;
            editor.controls.clockDoubling.selected = 1;
        } else {
            editor.controls.eesave = true;
            editor.controls.bootSize.selected = 2;
            editor.controls.clockSource.selected = 11;
            // The start-up list depends on the clock source, so it must be rebuilt before item 5
            // is selected; the list for 0xE1, for example, has only three items.
            chips::ChangeClockSource(editor, rig.chip);
            editor.controls.startUp.selected = 5;
            editor.controls.extendedWdton = true;
        }
        // Encoded before the write, to be compared directly with the simulated chip's memory.
        const chips::ConfigBytes encoded = chips::encodeConfigBytes(editor.controls, rig.chip);

        const auto result = operations::WriteConfig(rig.link, rig.chip, editor.controls, false);
        EXPECT_EQ(result.status, OperationStatus::Completed);
        EXPECT_FALSE(result.verify.has_value());
        EXPECT_EQ(rig.log.lines, Lines({"Программирование выполнено"}));
        EXPECT_EQ(rig.simChip().configByte(ConfigByte::Low), encoded.low) << rig.chip.labelText;
        if (!rig.chip.isMcs51()) {
            EXPECT_EQ(rig.simChip().configByte(ConfigByte::High), encoded.high) << rig.chip.labelText;
        }
        if (rig.chip.hasExtendedConfigByte()) {
            EXPECT_EQ(rig.simChip().configByte(ConfigByte::Extended), encoded.extended);
        }

        // Read back onto another editor: the same controls (the 8051 serial-programming list
        // shows what the chip holds, which every write sets to "allowed").
        ConfigEditorState readBack = chips::InitialConfigEditor(chips::chipAt(0));
        chips::ArrangeConfigEditorForChip(readBack, rig.chip);
        operations::ReadConfigBytes(rig.link, rig.chip, readBack);
        chips::ConfigControls expected = editor.controls;
        if (rig.chip.isMcs51()) {
            // The write allows serial programming whatever the list showed, so the value read back
            // is 1.
            expected.serialProgramming.selected = 1;
        } else if (!rig.chip.hasExtendedConfigByte()) {
            // These two controls live in the extended byte, which this chip lacks. They cannot
            // survive the round trip and are taken out of the comparison.
            expected.m103 = readBack.controls.m103;
            expected.extendedWdton = readBack.controls.extendedWdton;
        }
        EXPECT_EQ(readBack.controls, expected) << rig.chip.labelText;
    }
}

TEST(WriteConfig, PacketsOfAThreeByteWrite) {
    ConfigRig rig(3);
    rig.editor.high.text = "0xFF"; // the fields are never written
    operations::WriteConfig(rig.link, rig.chip, rig.editor.controls, false);
    // The bytes go out as low, high, extended, with the value in the fourth place of the packet.
    EXPECT_EQ(rig.steps(), Sequence({kEnable, Exchange({0xAC, 0xA0, 0x00, 0xE1}, 1000),
                                     Exchange({0xAC, 0xA8, 0x00, 0xD9}, 1000),
                                     Exchange({0xAC, 0xA4, 0x00, 0xFD}, 1000), kLeave}));
}

TEST(WriteConfig, Mcs51WritesTheSingleByteWithBit4) {
    // Bit 4 is set in both results. In the second case start-up item 0 sets bit 2, and the two
    // lists at item 1 set bits 1 and 3, which gives 0x1E. Bit 0 stays clear, the state in which
    // serial programming is allowed.
    const struct {
        int oscillator, userPage, doubling;
        std::uint8_t written;
    } cases[] = {{0, 1, 0, 0x10}, {1, 0, 1, 0x1E}};
    for (const auto& c : cases) {
        ConfigRig rig(5);
        rig.editor.controls.clockSource.selected = c.oscillator;
        rig.editor.controls.startUp.selected = c.userPage;
        rig.editor.controls.clockDoubling.selected = c.doubling;
        operations::WriteConfig(rig.link, rig.chip, rig.editor.controls, false);
        EXPECT_EQ(rig.steps(), Sequence({kEnable, Exchange({0xAC, 0xA0, 0x00, c.written}, 1000), kLeave}));
    }
}

TEST(WriteConfig, AutomaticVerifyEndsWithTheCompareResult) {
    for (int index = 0; index < chips::kChipCount; ++index) {
        ConfigRig rig(index); // the editor as the window starts, never read from the chip
        const auto result = operations::WriteConfig(rig.link, rig.chip, rig.editor.controls, true);
        // verify holds the status of the comparison that follows the write, and matched its
        // verdict. The log keeps only the line of the comparison.
        EXPECT_EQ(result.verify, OperationStatus::Completed) << rig.chip.labelText;
        EXPECT_EQ(result.matched, true) << rig.chip.labelText;
        EXPECT_EQ(rig.log.lines, Lines({"Совпадение"})) << rig.chip.labelText;
        EXPECT_FALSE(rig.adapter.programmingMode());
    }
}

TEST(WriteConfig, RefusedEnableNeitherWritesNorVerifies) {
    ConfigRig rig(1);
    rig.adapter.removeChip();
    const auto result = operations::WriteConfig(rig.link, rig.chip, rig.editor.controls, true);
    EXPECT_EQ(result.status, OperationStatus::EnableRefused);
    // An empty verify means that no comparison was started; the steps below show a single session.
    EXPECT_FALSE(result.verify.has_value());
    EXPECT_EQ(rig.log.lines, LinesThenHints({"Программирование..."}));
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kLeave}));
}

TEST(WriteConfig, FailedByteWriteKeepsItsErrorLineAndTheVerifyTellsTheTruth) {
    ConfigRig rig(1);
    rig.bus.injectFault(TransferFault{}.onWrites().forCommand({0xAC, 0xA8}));
    // Makes the wanted high byte differ from the one in the chip. Otherwise losing this write
    // would change nothing and the verify could still match.
    rig.editor.controls.eesave = true;
    const auto written = operations::WriteConfig(rig.link, rig.chip, rig.editor.controls, false);
    // Without a verify, the failed write shows only in failedTransfers and in the error line.
    EXPECT_EQ(written.status, OperationStatus::Completed);
    EXPECT_EQ(written.failedTransfers, 1u);
    EXPECT_EQ(rig.log.lines, Lines({"Программирование...", "ERR\n"}));

    // The high byte has to fail in this run too, or the chip would receive the wanted value and
    // the comparison would match.
    rig.bus.injectFault(TransferFault{}.onWrites().forCommand({0xAC, 0xA8}));
    const auto verified = operations::WriteConfig(rig.link, rig.chip, rig.editor.controls, true);
    EXPECT_EQ(verified.matched, false);
    EXPECT_EQ(rig.log.lines, Lines({kCompareError, kSlowDown}));
}

} // namespace
} // namespace strizh::testing
