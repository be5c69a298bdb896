/*
 * Runs EraseChip against a simulated programmer and chip and checks what it sends and what it
 * leaves behind. A test builds an OperationRig from a chip index, arranges the chip or makes the
 * adapter withhold a reply, runs the operation and compares the rig's recordings. The packet lists
 * show the frame the erase must keep: AC 53 enables programming, the erase packets follow, and AA
 * AA leaves the mode, also after a refusal. Chip 0 needs an extra decision between enable and
 * erase, drawn from its signature and, where that does not settle it, its low configuration byte.
 */
#include "engine/support/OperationRig.h"
#include "chips/LockEditor.h"
#include "operations/FlashOperations.h"
#include "operations/LockOperations.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace strizh::testing {
namespace {

using operations::EraseChip;
using operations::OperationStatus;
using Event = RecordingProgress::Event;

// The literals join into one string because the log must hold it as a single line. The text speaks
// of writing lock information, yet EraseChip logs the same line when it refuses.
constexpr const char* kRefusal =
    "В микросхемах с маркировкой 1443 (партия 8) и ранее, запись блокировочной "
    "информации возможна только в режиме тактирования от внутреннего RC генератора";

// An empty Flash would pass too, since all_of is true for an empty range.
bool FlashIs(const sim::SimChip& chip, std::uint8_t value) {
    return std::all_of(chip.flash().begin(), chip.flash().end(), [&](std::uint8_t b) { return b == value; });
}

// Writes a pattern straight into the chip, so that an erase has something to clear.
void Dirty(sim::SimChip& chip) {
    // The factor 7 is odd, so 256 consecutive addresses take 256 different values: address 0 gets
    // 0x01, address 1 gets 0x08, address 0x10 gets 0x71. A Flash left as it was therefore cannot
    // pass as uniformly erased.
    for (std::size_t a = 0; a < chip.flash().size(); ++a) {
        chip.flash()[a] = static_cast<std::uint8_t>(a * 7 + 1);
    }
}

// Compares the complete packet list, so an extra, missing or reordered packet fails as well as a
// wrong byte.
TEST(EraseChip, SendsTheChipCodeAndTheExtendedEraseWhereTheChipNeedsIt) {
    struct Case {
        int chip;
        std::vector<link::CommandPacket> erasePackets; // between enable and leave
    };
    // The last byte of the AC 80 packet equals the chip index for 1 to 5, but chip 6 sends 05 as
    // well. What tells 5 and 6 apart is the last byte of the extended erase, 00 against 55.
    const Case cases[] = {
        {1, {Packet({0xAC, 0x80, 0x00, 0x00, 0x01})}},
        {2, {Packet({0xAC, 0x80, 0x00, 0x00, 0x02})}},
        {3, {Packet({0xAC, 0x80, 0x00, 0x00, 0x03})}},
        {4, {Packet({0xAC, 0x80, 0x00, 0x00, 0x04})}},
        {5, {Packet({0xAC, 0x80, 0x00, 0x00, 0x05}), Packet({0xCC, 0xCC, 0x55, 0x55, 0x00})}},
        {6, {Packet({0xAC, 0x80, 0x00, 0x00, 0x05}), Packet({0xCC, 0xCC, 0x55, 0x55, 0x55})}},
    };
    for (const Case& c : cases) {
        OperationRig rig(c.chip);
        Dirty(rig.simChip());
        const auto result = EraseChip(rig.link, rig.chip, rig.progress, rig.button);
        SCOPED_TRACE(std::string(rig.chip.labelText));
        EXPECT_EQ(result.status, OperationStatus::Completed);
        // Enable and leave are the same for these chips, so the table holds just the middle part.
        // Chip 1 ends up with three packets, chip 5 with four.
        std::vector<link::CommandPacket> expected = {Packet({0xAC, 0x53})};
        expected.insert(expected.end(), c.erasePackets.begin(), c.erasePackets.end());
        expected.push_back(Packet({0xAA, 0xAA}));
        EXPECT_EQ(rig.writes(), expected);
        // The start line seen after a refused enable must be gone here: the completion line takes
        // its place instead of following it.
        EXPECT_EQ(rig.log.lines, Lines({"Стирание выполнено"}));
        // The bar jumps from 0 straight to the end of its range and back to 0, with no steps
        // between, also where two erase packets are sent.
        EXPECT_EQ(rig.progress.events, (std::vector<Event>{{Event::Range, 0, 128},
                                                           {Event::Position, 0, 0},
                                                           {Event::Position, 128, 0},
                                                           {Event::Position, 0, 0}}));
        EXPECT_TRUE(rig.button.toggledOnce());
        EXPECT_TRUE(FlashIs(rig.simChip(), rig.chip.blankByte));
    }
}

// The simulator's faulty chips: a worn-out Flash byte keeps its programmed value through the
// erase, on an AVR chip (erased 0xFF) and an 8051 one (erased 0x00).
TEST(EraseChip, AWornOutFlashByteSurvivesTheErase) {
    // One chip for each erased value, so that a mix-up of the two polarities cannot go unnoticed.
    for (const int chip : {2, 5}) {
        OperationRig rig(chip);
        rig.simChip().wearFlashByte(0x10);
        Dirty(rig.simChip());
        // The status stays Completed although a byte failed to clear: the packets of an erase
        // contain no read-back, so the operation cannot notice it. Finding such a byte takes a
        // separate read or compare.
        EXPECT_EQ(EraseChip(rig.link, rig.chip, rig.progress, rig.button).status, OperationStatus::Completed);
        const std::uint8_t erased = rig.chip.blankByte;
        // The cast is needed because ~ works on int: ~0xFF is -256, which would never equal a
        // byte, while its low eight bits are the expected 0x00.
        EXPECT_EQ(rig.simChip().flash()[0x10], static_cast<std::uint8_t>(~erased)) << rig.chip.labelText;
        EXPECT_EQ(rig.simChip().flash()[0x11], erased) << rig.chip.labelText;
    }
}

TEST(EraseChip, ExtendedEraseWaitsFiveMinutesForItsReply) {
    OperationRig rig(5);
    EraseChip(rig.link, rig.chip, rig.progress, rig.button);
    const auto steps = rig.steps();
    // Four packets with one write and one read each make eight steps: enable at 0 and 1, erase at
    // 2 and 3, extended erase at 4 and 5, leave at 6 and 7. ASSERT stops the test before a shorter
    // list is indexed out of range.
    ASSERT_EQ(steps.size(), 8u);
    EXPECT_EQ(steps[2], sim::Write(Packet({0xAC, 0x80, 0x00, 0x00, 0x05}), 5000));
    EXPECT_EQ(steps[3], sim::Read(5000));
    EXPECT_EQ(steps[4], sim::Write(Packet({0xCC, 0xCC, 0x55, 0x55, 0x00}), 5000));
    // The long wait, 300000 ms, belongs to this read alone; the write of the same packet keeps its
    // 5000 ms.
    EXPECT_EQ(steps[5], sim::Read(300000));
}

TEST(EraseChip, RevisedLm101GetsOneEraseAndNoExtendedErase) {
    OperationRig rig(0);
    rig.simChip().setSignature(sim::kRevisedLm101Signature);
    rig.simChip().setConfigByte(sim::ConfigByte::Low, 0xE0); // not the RC oscillator: irrelevant here
    Dirty(rig.simChip());
    const auto result = EraseChip(rig.link, rig.chip, rig.progress, rig.button);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    // The signature request 30 is answered with the revised signature, and that settles the
    // matter: no 50 00 00 00 request for the low byte goes out.
    EXPECT_EQ(rig.writes(), (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0x30}),
                                                              Packet({0xAC, 0x80, 0x00, 0x00, 0x00}),
                                                              Packet({0xAA, 0xAA})}));
    EXPECT_EQ(rig.log.lines, Lines({"Стирание выполнено"}));
    // The ЛМ101 does not move the bar.
    EXPECT_EQ(rig.progress.events, (std::vector<Event>{{Event::Range, 0, 128}, {Event::Position, 0, 0}}));
    EXPECT_TRUE(FlashIs(rig.simChip(), 0x00));
}

// With the older signature the low configuration byte decides: 0xE1 lets the erase run, 0xE0 stops
// it before an erase packet is sent.
TEST(EraseChip, OlderLm101ErasesOnlyFromTheInternalRcOscillator) {
    OperationRig onRc(0);
    onRc.simChip().setSignature(sim::kOlderLm101Signature);
    onRc.simChip().setConfigByte(sim::ConfigByte::Low, 0xE1);
    Dirty(onRc.simChip());
    EXPECT_EQ(EraseChip(onRc.link, onRc.chip, onRc.progress, onRc.button).status, OperationStatus::Completed);
    // Here the extended erase is CC CC CC 00 00, not the CC CC 55 55 form of chips 5 and 6, and it
    // follows the normal erase.
    EXPECT_EQ(onRc.writes(), (std::vector<link::CommandPacket>{
                                 Packet({0xAC, 0x53}), Packet({0x30}), Packet({0x50, 0x00, 0x00, 0x00}),
                                 Packet({0xAC, 0x80, 0x00, 0x00, 0x00}),
                                 Packet({0xCC, 0xCC, 0xCC, 0x00, 0x00}), Packet({0xAA, 0xAA})}));
    EXPECT_EQ(onRc.log.lines, Lines({"Стирание выполнено"}));
    EXPECT_TRUE(FlashIs(onRc.simChip(), 0x00));

    OperationRig offRc(0);
    offRc.simChip().setSignature(sim::kOlderLm101Signature);
    offRc.simChip().setConfigByte(sim::ConfigByte::Low, 0xE0);
    Dirty(offRc.simChip());
    // A copy taken before the run, because flash() gives access to the live memory that an erase
    // would change.
    const auto before =
        std::vector<std::uint8_t>(offRc.simChip().flash().begin(), offRc.simChip().flash().end());
    const auto result = EraseChip(offRc.link, offRc.chip, offRc.progress, offRc.button);
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    // Stopping after the low byte was read must still send AA AA, or the chip would stay in
    // programming mode.
    EXPECT_EQ(offRc.writes(),
              (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0x30}),
                                                Packet({0x50, 0x00, 0x00, 0x00}), Packet({0xAA, 0xAA})}));
    EXPECT_EQ(offRc.log.lines, Lines({kRefusal}));
    EXPECT_TRUE(offRc.button.toggledOnce());
    EXPECT_TRUE(std::equal(before.begin(), before.end(), offRc.simChip().flash().begin()));
}

TEST(EraseChip, Lm101WhoseIdentificationNeverArrived) {
    // A lost signature is no revised one: the clock source decides, here the RC oscillator.
    OperationRig lostSignature(0);
    lostSignature.simChip().setConfigByte(sim::ConfigByte::Low, 0xE1);
    // Withholds the reply to packets that begin with these bytes; the request itself is still sent
    // and recorded.
    lostSignature.adapter.holdBackReply({0x30});
    EXPECT_EQ(EraseChip(lostSignature.link, lostSignature.chip, lostSignature.progress, lostSignature.button)
                  .status,
              OperationStatus::Completed);
    // The extended erase shows that a chip without a known signature takes the path of the older
    // one.
    EXPECT_EQ(WritesStartingWith(lostSignature.writes(), {0xCC, 0xCC, 0xCC}).size(), 1u);
    EXPECT_EQ(lostSignature.log.lines,
              Lines({"Стирание выполнено", "Во время операции были ошибки обмена с программатором"}));

    // A lost clock source allows no conclusion: nothing is erased and the error line stays.
    OperationRig lostLowByte(0);
    lostLowByte.simChip().setSignature(sim::kOlderLm101Signature);
    lostLowByte.adapter.holdBackReply({0x50});
    const auto result =
        EraseChip(lostLowByte.link, lostLowByte.chip, lostLowByte.progress, lostLowByte.button);
    EXPECT_EQ(result.status, OperationStatus::Stopped);
    EXPECT_TRUE(WritesStartingWith(lostLowByte.writes(), {0xAC, 0x80}).empty());
    EXPECT_EQ(lostLowByte.writes().back(), Packet({0xAA, 0xAA}));
    // The start line stays because neither a completion nor a refusal replaces it; an unread clock
    // source must not be reported as a wrong one.
    EXPECT_EQ(lostLowByte.log.lines, Lines({"Стирание...", "ERR\n"}));
    EXPECT_TRUE(lostLowByte.button.toggledOnce());
}

// An older-looking ЛМ101 off its RC oscillator is refused; when that look came from a lost
// signature, the line after the refusal says that the exchange failed, for the erase and the lock
// write alike.
TEST(EraseChip, RefusalAfterALostSignatureSaysThereWereExchangeErrors) {
    OperationRig erase(0);
    // 0xEF shares its lowest bit with the accepted 0xE1 and is still refused, so a test of that
    // bit alone would not do.
    erase.simChip().setConfigByte(sim::ConfigByte::Low, 0xEF);
    erase.adapter.holdBackReply({0x30});
    EXPECT_EQ(EraseChip(erase.link, erase.chip, erase.progress, erase.button).status, OperationStatus::Stopped);
    EXPECT_EQ(erase.log.lines, Lines({kRefusal, "Во время операции были ошибки обмена с программатором"}));

    OperationRig lock(0);
    lock.simChip().setConfigByte(sim::ConfigByte::Low, 0xEF);
    lock.adapter.holdBackReply({0x30});
    chips::LockEditorState editor;
    chips::ArrangeLockEditorForChip(editor);
    // Set after the arranging, so that writing is switched on whatever the arranging put there,
    // and the refusal is what stops the write.
    editor.writeEnabled = true;
    EXPECT_EQ(operations::WriteLock(lock.link, lock.chip, editor, false).status, OperationStatus::Stopped);
    EXPECT_EQ(lock.log.lines, Lines({kRefusal, "Во время операции были ошибки обмена с программатором"}));
    EXPECT_TRUE(WritesStartingWith(lock.writes(), {0xAC, 0xE0}).empty());
}

TEST(EraseChip, RefusedEnableLeavesTheHintsBelowTheStartLine) {
    OperationRig rig(1);
    rig.adapter.removeChip();
    const auto result = EraseChip(rig.link, rig.chip, rig.progress, rig.button);
    EXPECT_EQ(result.status, OperationStatus::EnableRefused);
    EXPECT_EQ(rig.log.lines, LinesThenHints({"Стирание..."}));
    EXPECT_EQ(rig.writes(), (std::vector<link::CommandPacket>{Packet({0xAC, 0x53}), Packet({0xAA, 0xAA})}));
    // Even the range is not set, so the progress bar must stay untouched until programming enable
    // has succeeded.
    EXPECT_TRUE(rig.progress.events.empty());
    EXPECT_TRUE(rig.button.toggledOnce());
}

// The connection check has to come before the first transfer and before the button is touched,
// hence no button events, unlike a refused enable.
TEST(EraseChip, NotConnectedSendsNothingAndLeavesTheButtonAlone) {
    OperationRig rig(1);
    rig.link.connected = false;
    EXPECT_EQ(EraseChip(rig.link, rig.chip, rig.progress, rig.button).status, OperationStatus::NotConnected);
    EXPECT_EQ(rig.log.lines, Lines({"USB программатор не подключен! Проверьте подключение"}));
    EXPECT_EQ(rig.log.colour, report::LogColour::Red);
    EXPECT_TRUE(rig.steps().empty());
    EXPECT_TRUE(rig.button.events.empty());
}

TEST(EraseChip, AFailedEraseTransferIsNotHiddenByTheCompletionLine) {
    OperationRig rig(3);
    rig.adapter.holdBackReply({0xAC, 0x80});
    const auto result = EraseChip(rig.link, rig.chip, rig.progress, rig.button);
    EXPECT_EQ(result.status, OperationStatus::Completed);
    // The status alone does not reveal the lost reply; a caller has to look at failedTransfers
    // too. The count is one because the packet was written and just the read of its reply failed.
    EXPECT_EQ(result.failedTransfers, 1u);
    EXPECT_EQ(rig.log.lines,
              Lines({"Стирание выполнено", "Во время операции были ошибки обмена с программатором"}));
}

} // namespace
} // namespace strizh::testing
