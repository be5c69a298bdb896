/*
 * Runs the lock byte write, read and compare against a simulated adapter and chip, then checks the
 * returned result, the log text, the editor state and the USB exchanges. The rig holds the link,
 * the chip and the log; the editor added to it carries the selection from a write to a later read.
 * Expected traffic is joined from small exchange constants, so it reads as a list of commands in
 * bus order. Where the traffic of a second operation on the same rig is checked, the transcript is
 * cleared first, or the steps of the first would be compared too.
 */
#include "chips/LockEditor.h"
#include "engine/support/OperationRig.h"
#include "operations/LockOperations.h"

#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using chips::LockEditorState;
using chips::LockSelection;
using operations::OperationStatus;
using sim::BulkStep;
using sim::Read;
using sim::Write;

const std::string kCompareError = "Ошибка сравнения";
const std::string kSlowDown = "Рекомендация: уменьшите скорость работы в меню \"Установки\"";
const std::string kNeedsInternalRc =
    "В микросхемах с маркировкой 1443 (партия 8) и ранее, запись блокировочной "
    "информации возможна только в режиме тактирования от внутреннего RC генератора";

// The last argument is the timeout. Entering and leaving programming mode get 5000, while the
// commands that read or write a chip byte get 1000, so a step with the right bytes but the wrong
// timeout also fails a test.
const auto kEnable = Exchange({0xAC, 0x53, 0x00, 0x00}, 5000);
const auto kLeave = Exchange({0xAA, 0xAA, 0x00, 0x00}, 5000);
const auto kReadLock = Exchange({0x58, 0x00, 0x00, 0x00}, 1000);
const auto kReadSignature = Exchange({0x30, 0x00, 0x00, 0x00}, 1000);
const auto kReadLow = Exchange({0x50, 0x00, 0x00, 0x00}, 1000);

// The lock value travels in the fourth byte of the command, so a selection encoded wrongly shows
// up as a difference in the steps as well as in the chip.
std::vector<BulkStep> WriteLockBits(std::uint8_t value) {
    return Exchange({0xAC, 0xE0, 0x00, value}, 1000);
}

// Members are built before the constructor body runs, so the editor exists when it is arranged.
// The tick in writeEnabled is set here because WriteLock stops without it before it sends
// anything.
struct LockRig : OperationRig {
    explicit LockRig(int chipIndex) : OperationRig(chipIndex) {
        chips::ArrangeLockEditorForChip(editor);
        editor.writeEnabled = true;
    }
    LockEditorState editor;
};

// Each selection item becomes a bit pair: 0 is 11, 1 is 10, 2 is 00 and 3 is 01. The memory pair
// is lowest, then application, then boot, and the top two bits stay 1. Items 1, 2, 3 therefore
// give 11 01 00 10, which is 0xD2.
TEST(WriteLock, Atmega16WithItems123) {
    LockRig rig(1);
    rig.editor.selection = {1, 2, 3};
    const auto result = operations::WriteLock(rig.link, rig.chip, rig.editor, false);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(rig.steps(), Sequence({kEnable, WriteLockBits(0xD2)}));
    EXPECT_EQ(rig.log.lines, Lines({"Программирование выполнено"}));
    EXPECT_EQ(rig.simChip().lockByte(), 0xD2);
    EXPECT_TRUE(rig.adapter.programmingMode()); // no leave programming after the write
    EXPECT_FALSE(rig.editor.writeEnabled);
}

// An 8051-compatible chip uses only the low three bits of the lock byte: item 2 is sent as 0xE4,
// and the read shows just 0xE4 & 7 = 4.
TEST(WriteLock, Lm202Item2ThenReadShowsIt) {
    LockRig rig(6);
    rig.editor.selection.memoryLock = 2;
    operations::WriteLock(rig.link, rig.chip, rig.editor, false);
    EXPECT_EQ(rig.steps(), Sequence({kEnable, WriteLockBits(0xE4)}));

    rig.bus.clearTranscript();
    // Moves the selection away from the written item, so that finding 2 again proves that it came
    // from the chip and not from the earlier setting.
    rig.editor.selection.memoryLock = 0;
    const auto read = operations::ReadLock(rig.link, rig.chip, rig.editor);
    EXPECT_EQ(read.status, OperationStatus::Completed);
    EXPECT_EQ(rig.editor.selection.memoryLock, 2);
    EXPECT_EQ(rig.editor.display, "0x4");
    EXPECT_EQ(rig.log.lines, Lines({"Чтение выполнено"}));
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kReadLock, kLeave}));
}

// The route depends on the signature and the clock source. A revised chip is written right after
// its signature is read. An older one must also show an internal RC clock in the low configuration
// byte: 0xE1 has 1 in its low four bits and passes, 0xEF has 15 and is refused. The check ends
// with a leave command, so a permitted write has to enable programming again.
TEST(WriteLock, Lm101Cases) {
    const struct {
        const char* name;
        sim::Signature signature;
        std::uint8_t lowConfig;
        std::vector<BulkStep> steps;
        std::vector<std::string> lines;
        OperationStatus status;
        std::uint8_t lockAfter;
    } cases[] = {
        {"revised, external clock", sim::kRevisedLm101Signature, 0xEF,
         Sequence({kEnable, kReadSignature, kEnable, WriteLockBits(0xFC)}),
         Lines({"Программирование выполнено"}), OperationStatus::Completed, 0xFC},
        {"older, internal RC", sim::kOlderLm101Signature, 0xE1,
         Sequence({kEnable, kReadSignature, kReadLow, kLeave, kEnable, WriteLockBits(0xFC)}),
         Lines({"Программирование выполнено"}), OperationStatus::Completed, 0xFC},
        {"older, external clock", sim::kOlderLm101Signature, 0xEF,
         Sequence({kEnable, kReadSignature, kReadLow, kLeave}), Lines({kNeedsInternalRc}),
         OperationStatus::Stopped, 0xFF},
    };
    for (const auto& c : cases) {
        // A fresh rig per case is needed: a write uses up the tick and changes the lock byte, and
        // both would leak into the next case.
        LockRig rig(0);
        rig.simChip().setSignature(c.signature);
        rig.simChip().setConfigByte(sim::ConfigByte::Low, c.lowConfig);
        rig.editor.selection = {2, 0, 0};
        const auto result = operations::WriteLock(rig.link, rig.chip, rig.editor, false);
        EXPECT_EQ(result.status, c.status) << c.name;
        EXPECT_EQ(rig.steps(), c.steps) << c.name;
        EXPECT_EQ(rig.log.lines, c.lines) << c.name;
        EXPECT_EQ(rig.simChip().lockByte(), c.lockAfter) << c.name;
        // The tick is used up by a refused write as well, so the user has to confirm again before
        // another try.
        EXPECT_FALSE(rig.editor.writeEnabled) << c.name;
    }
}

// Fixes the length of the message, which is joined from two literals; a space lost or doubled at
// the join would change the count.
TEST(WriteLock, TheRefusalLineHas151Characters) {
    std::size_t characters = 0;
    // Counts UTF-8 characters, not bytes. Continuation bytes have the form 10xxxxxx and are
    // skipped, so a two-byte Cyrillic letter counts once. The loop variable is unsigned to keep
    // bytes above 0x7F from turning negative.
    for (unsigned char c : kNeedsInternalRc) {
        characters += (c & 0xC0) != 0x80 ? 1 : 0;
    }
    EXPECT_EQ(characters, 151u);
}

// With the chip removed the enable is refused, and WriteLock ends after that single exchange.
// Automatic verify is requested, yet verify stays empty because nothing was written. The tick is
// cleared even though the chip was never reached.
TEST(WriteLock, Lm101RefusedEnableSendsNoLeaveProgramming) {
    LockRig rig(0);
    rig.adapter.removeChip();
    const auto result = operations::WriteLock(rig.link, rig.chip, rig.editor, true);
    EXPECT_EQ(result.status, OperationStatus::EnableRefused);
    EXPECT_FALSE(result.verify.has_value());
    EXPECT_EQ(rig.steps(), kEnable);
    EXPECT_EQ(rig.log.lines, LinesThenHints({"Программирование..."}));
    EXPECT_FALSE(rig.editor.writeEnabled);
}

// Covers an AVR chip (1) and an 8051-compatible one (5), neither of which goes through the
// signature check that precedes a write to chip 0.
TEST(WriteLock, OtherChipsRefusedEnableSendsNoLeaveProgramming) {
    for (int index : {1, 5}) {
        LockRig rig(index);
        rig.adapter.removeChip();
        const auto result = operations::WriteLock(rig.link, rig.chip, rig.editor, true);
        EXPECT_EQ(result.status, OperationStatus::EnableRefused);
        EXPECT_EQ(rig.steps(), kEnable);
        EXPECT_EQ(rig.log.lines, LinesThenHints({"Программирование..."}));
    }
}

// A missing low byte must not pass for an internal RC clock, so the write stops. The log then
// keeps the transfer error instead of the refusal text, because the clock source is unknown rather
// than known to be wrong.
TEST(WriteLock, OlderLm101WhoseLowByteNeverArrivedIsNotWritten) {
    LockRig rig(0);
    rig.simChip().setSignature(sim::kOlderLm101Signature);
    rig.adapter.holdBackReply({0x50, 0x00});
    const auto result = operations::WriteLock(rig.link, rig.chip, rig.editor, true);
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_EQ(result.failedTransfers, 1u);
    EXPECT_EQ(rig.log.lines, Lines({"Программирование...", "ERR\n"}));
    // and one short read for the lost reply before leaving
    EXPECT_EQ(rig.steps().size(), Sequence({kEnable, kReadSignature, kReadLow, kLeave}).size() + 1);
    EXPECT_FALSE(rig.editor.writeEnabled);
}

// Runs the write with verify for each chip in the list. The compare must be the last thing on the
// bus, so only the tail of the steps is matched; what comes before it differs between chips.
TEST(WriteLock, AutomaticVerifyFollowsAPermittedWrite) {
    for (int index = 0; index < chips::kChipCount; ++index) {
        LockRig rig(index);
        rig.editor.selection.memoryLock = 1;
        const auto result = operations::WriteLock(rig.link, rig.chip, rig.editor, true);
        EXPECT_EQ(result.verify, OperationStatus::Completed) << rig.chip.labelText;
        EXPECT_EQ(result.matched, true) << rig.chip.labelText;
        EXPECT_EQ(rig.log.lines, Lines({"Совпадение"})) << rig.chip.labelText;
        const std::vector<BulkStep> steps = rig.steps();
        const std::vector<BulkStep> compare = Sequence({kEnable, kReadLock, kLeave});
        // Guards the iterator arithmetic below: with fewer steps than the compare has, the start
        // position would lie before the beginning of the vector, which is undefined behaviour.
        ASSERT_GE(steps.size(), compare.size());
        EXPECT_TRUE(
            std::equal(compare.begin(), compare.end(), steps.end() - static_cast<long>(compare.size())))
            << rig.chip.labelText;
        // The compare's leave command ends programming mode, which a write without verify leaves
        // switched on.
        EXPECT_FALSE(rig.adapter.programmingMode());
    }
}

// A refused write must not be followed by a compare, whose log text would replace the reason for
// the refusal.
TEST(WriteLock, NoVerifyAfterTheRefusal) {
    LockRig rig(0);
    rig.simChip().setSignature(sim::kOlderLm101Signature);
    rig.simChip().setConfigByte(sim::ConfigByte::Low, 0xEF);
    const auto result = operations::WriteLock(rig.link, rig.chip, rig.editor, true);
    EXPECT_FALSE(result.verify.has_value());
    EXPECT_EQ(rig.log.lines, Lines({kNeedsInternalRc}));
}

// One tick allows one write. The second press stops before any USB traffic, and its empty
// transcript shows that the editor is checked before programming is enabled.
TEST(WriteLock, EachPressNeedsANewTickButNotWithoutConnection) {
    LockRig rig(1);
    operations::WriteLock(rig.link, rig.chip, rig.editor, false);
    EXPECT_FALSE(rig.editor.writeEnabled);
    rig.bus.clearTranscript();
    EXPECT_EQ(operations::WriteLock(rig.link, rig.chip, rig.editor, false).status, OperationStatus::Stopped);
    EXPECT_TRUE(rig.steps().empty());

    // The connection is checked before the tick is used up, so the user can plug in the programmer
    // and press again without a new tick.
    rig.editor.writeEnabled = true;
    rig.link.connected = false;
    EXPECT_EQ(operations::WriteLock(rig.link, rig.chip, rig.editor, false).status,
              OperationStatus::NotConnected);
    EXPECT_TRUE(rig.editor.writeEnabled);
    EXPECT_EQ(rig.log.lines, Lines({"USB программатор не подключен! Проверьте подключение"}));
    EXPECT_TRUE(rig.steps().empty());
}

// A failed transfer does not change the status: it is still Completed, and the loss shows only in
// failedTransfers and in the error line. A caller that looks at the status alone would take this
// for a successful write, though the lock byte is still 0xFF.
TEST(WriteLock, FailedLockWriteKeepsItsErrorLine) {
    LockRig rig(1);
    rig.bus.injectFault(sim::TransferFault{}.onWrites().forCommand({0xAC, 0xE0}));
    rig.editor.selection.memoryLock = 2;
    const auto result = operations::WriteLock(rig.link, rig.chip, rig.editor, false);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.failedTransfers, 1u);
    EXPECT_EQ(rig.log.lines, Lines({"Программирование...", "ERR\n"}));
    EXPECT_EQ(rig.simChip().lockByte(), 0xFF);
}

// 0xC0 is 11 00 00 00: all three lock pairs are 00, which is item 2 in each group.
TEST(ReadLock, AppliesTheChipByte) {
    LockRig rig(1);
    rig.simChip().setLockByte(0xC0);
    const auto result = operations::ReadLock(rig.link, rig.chip, rig.editor);
    EXPECT_EQ(result.bytesRead, 1u);
    EXPECT_EQ(rig.editor.selection, (LockSelection{2, 2, 2}));
    EXPECT_EQ(rig.editor.display, "0xC0");
    EXPECT_EQ(rig.log.lines, Lines({"Чтение выполнено"}));
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kReadLock, kLeave}));
}

// A refused enable puts the editor back to the unprotected state and still sends the leave
// command, unlike a refused write. On chip 5 only the memory item is reset: the other two keep the
// 3 set below, and the display shows three bits, 0x7.
TEST(ReadLock, RefusedEnableResetsTheEditorToUnprotected) {
    const struct {
        int index;
        LockSelection selection;
        const char* display;
    } cases[] = {{1, {0, 0, 0}, "0xFF"}, {5, {0, 3, 3}, "0x7"}};
    for (const auto& c : cases) {
        LockRig rig(c.index);
        rig.editor.selection = {2, 3, 3};
        rig.editor.display = "0xC0";
        rig.adapter.removeChip();
        const auto result = operations::ReadLock(rig.link, rig.chip, rig.editor);
        EXPECT_EQ(result.status, OperationStatus::EnableRefused);
        EXPECT_EQ(rig.editor.selection, c.selection);
        EXPECT_EQ(rig.editor.display, c.display);
        EXPECT_EQ(rig.log.lines, LinesThenHints({"Чтение..."}));
        EXPECT_EQ(rig.steps(), Sequence({kEnable, kLeave}));
    }
}

// Here the enable worked and only the lock byte was lost, so the editor keeps its old content
// instead of being reset. The status is Completed; bytesRead of 0 and the failed transfer tell
// that nothing was read.
TEST(ReadLock, ByteThatNeverArrivedLeavesTheEditor) {
    LockRig rig(1);
    rig.editor.selection = {2, 1, 1};
    rig.editor.display = "0xEC";
    const LockEditorState before = rig.editor;
    rig.adapter.holdBackReply({0x58, 0x00});
    const auto result = operations::ReadLock(rig.link, rig.chip, rig.editor);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    EXPECT_EQ(result.failedTransfers, 1u);
    EXPECT_EQ(result.bytesRead, 0u);
    EXPECT_EQ(rig.editor, before);
    EXPECT_EQ(rig.log.lines, Lines({"Чтение...", "ERR\n"}));
    EXPECT_FALSE(rig.adapter.programmingMode());
}

// 0xE7 & 7 is 7, the value of item 0, so the upper bits of the chip's byte play no part. Item 1
// stands for another value and gives the mismatch.
TEST(CompareLock, Lm201ByItsLowThreeBits) {
    LockRig rig(5);
    rig.simChip().setLockByte(0xE7);
    const auto match = operations::CompareLock(rig.link, rig.chip, LockSelection{0, 0, 0});
    EXPECT_EQ(match.matched, true);
    EXPECT_EQ(rig.log.lines, Lines({"Совпадение"}));
    EXPECT_EQ(rig.steps(), Sequence({kEnable, kReadLock, kLeave}));

    const auto mismatch = operations::CompareLock(rig.link, rig.chip, LockSelection{1, 0, 0});
    EXPECT_EQ(mismatch.matched, false);
    EXPECT_EQ(rig.log.lines, Lines({kCompareError, kSlowDown}));
}

// The memory items 0, 1 and 2 encode to 11, 10 and 00, so none of them yields 01. The compare
// accepts 01 for each of them, while the application and boot pairs here equal the selected items
// 0 and 1.
TEST(CompareLock, AvrMemoryBits01MatchAnyMemoryItem) {
    LockRig rig(1);
    rig.simChip().setLockByte(0xED); // boot 10, application 11, memory 01
    for (int memory = 0; memory < 3; ++memory) {
        EXPECT_EQ(operations::CompareLock(rig.link, rig.chip, LockSelection{memory, 0, 1}).matched, true);
    }
}

// Tells two failures apart. When the reply is lost the compare did run, so matched is false and
// the mismatch lines appear. When the enable is refused no comparison took place, and matched has
// no value.
TEST(CompareLock, RefusedEnableAndMissingReply) {
    LockRig rig(1);
    rig.adapter.holdBackReply({0x58, 0x00});
    const auto missing = operations::CompareLock(rig.link, rig.chip, LockSelection{});
    EXPECT_EQ(missing.matched, false);
    EXPECT_EQ(rig.log.lines, Lines({kCompareError, kSlowDown}));

    rig.bus.clearTranscript();
    rig.adapter.removeChip();
    const auto refused = operations::CompareLock(rig.link, rig.chip, LockSelection{});
    EXPECT_EQ(refused.status, OperationStatus::EnableRefused);
    EXPECT_FALSE(refused.matched.has_value());
    EXPECT_EQ(rig.log.lines, LinesThenHints({"Сравнение..."}));
    // The reply lost in the first compare may have come since: one short read looks for it first.
    std::vector<BulkStep> expected = Sequence({kEnable, kLeave});
    // The extra read belongs at the front because the link looks for a late reply before it sends
    // the next command. It times out here, as nothing arrived.
    expected.insert(expected.begin(), sim::Read(link::kDrainTimeoutMs, sim::kResultTimedOut));
    EXPECT_EQ(rig.steps(), expected);
}

} // namespace
} // namespace strizh::testing
