/*
 * Tests the simulated adapter itself by driving it with the real link functions over a virtual USB
 * bus. A rig opens the device, and each test inserts a chip, enables programming where it needs
 * to, and then looks at the replies and at the chip's memory. Clocks and core mode must suit the
 * chip before programming is enabled, and chip commands work only in programming mode. The other
 * engine tests build on this behaviour.
 */
#include "engine/support/Recorders.h"
#include "link/Connection.h"
#include "link/Transactions.h"
#include "sim/VirtualBus.h"
#include "support/StrictBus.h"

#include <gtest/gtest.h>
#include <optional>

namespace strizh::sim {
namespace {

namespace packets = link::packets;
using chips::ChipFamily;

// Members are initialised in the order they are declared, and the link refers to the bus and the
// log, so it has to come after them.
struct Rig {
    testing::StrictBus bus;
    SimAdapter& adapter = bus.attachAdapter();
    testing::RecordingLog log;
    link::AdapterLink link{bus, log};

    Rig() {
        // The usual USB order: open the device, select configuration 1, then claim interface 0;
        // bulk transfers come after that. A result of 0 means success.
        link.handle = bus.open(bus.usbDevice(adapter));
        EXPECT_EQ(bus.setConfiguration(link.handle, 1), 0);
        EXPECT_EQ(bus.claimInterface(link.handle, 0), 0);
    }
    // The 8051 family's clocks, which the selection of an 8051 chip sends: ISP 62,5 kHz, CLK 4 MHz.
    // At the adapter's start-up clocks (125 kHz, 1 MHz) ISP is too fast for an 8051 chip.
    void mcs51Clocks() {
        link::SetTargetClock(link, 0xB0);
        link::SetIspClock(link, 0xA6);
    }
    // Sends the raw packet instead of calling ProgrammingEnable, because the tests need the reply
    // byte itself. The reply starts zeroed, so a failed read returns 0 and not an undefined value.
    std::uint8_t enableReply() {
        EXPECT_TRUE(link::SendPacket(link, packets::ProgrammingEnable(), 5000));
        link::ReplyPacket reply{};
        EXPECT_TRUE(link::ReceiveReply(link, reply, 5000));
        return reply[0];
    }
};

TEST(SimAdapter, ProgrammingEnableNeedsAPoweredChipOfTheCoreModeFamily) {
    struct Case {
        const char* name;
        std::optional<ChipKind> chip;
        bool powered;
        ChipFamily coreMode;
        std::uint8_t reply;
    };
    // 0x53 echoes the second byte of the enable command and is the only reply that switches
    // programming mode on. Without a powered chip the reply is 0xFF; with a chip of the other
    // family it is 0x00.
    const Case cases[] = {
        {"no chip", std::nullopt, true, ChipFamily::Avr, 0xFF},
        {"unpowered", ChipKind::Atmega16, false, ChipFamily::Avr, 0xFF},
        {"avr chip", ChipKind::Atmega16, true, ChipFamily::Avr, 0x53},
        {"avr chip, 8051 mode", ChipKind::Atmega16, true, ChipFamily::Mcs51, 0x00},
        {"8051 chip, avr mode", ChipKind::Lm201, true, ChipFamily::Avr, 0x00},
        {"8051 chip", ChipKind::Lm202, true, ChipFamily::Mcs51, 0x53},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        if (c.chip) {
            rig.adapter.insertChip(*c.chip);
        }
        rig.adapter.setPowered(c.powered);
        rig.mcs51Clocks(); // as fast as either family follows on its own clock
        link::SetCoreMode(rig.link, c.coreMode);
        EXPECT_EQ(rig.enableReply(), c.reply);
        EXPECT_EQ(rig.adapter.programmingMode(), c.reply == 0x53);
    }
}

// Shows three ways out of programming mode: the leave command, a target reset and setting the core
// mode, even to the family already set. Programming is enabled again before each, or the check
// after it would pass without proving anything.
TEST(SimAdapter, KeepsTheSettingsAndLeavesProgrammingModeOnRequest) {
    Rig rig;
    rig.adapter.insertChip(ChipKind::Lm201);
    EXPECT_EQ(rig.adapter.ispClockCode(), 0);
    link::SendStartupSettings(rig.link);
    EXPECT_EQ(rig.adapter.targetClockCode(), 0xB1);
    EXPECT_EQ(rig.adapter.ispClockCode(), 0xA5);
    EXPECT_EQ(rig.adapter.coreMode(), ChipFamily::Avr);

    // The start-up settings sent above are too fast for this chip, so without slower clocks the
    // enable below would fail.
    rig.mcs51Clocks();
    link::SetCoreMode(rig.link, ChipFamily::Mcs51);
    ASSERT_TRUE(link::ProgrammingEnable(rig.link));
    EXPECT_TRUE(link::LeaveProgramming(rig.link));
    EXPECT_FALSE(rig.adapter.programmingMode());
    ASSERT_TRUE(link::ProgrammingEnable(rig.link));
    EXPECT_TRUE(link::ResetTarget(rig.link));
    EXPECT_FALSE(rig.adapter.programmingMode());
    EXPECT_EQ(rig.adapter.resetCount(), 1);
    ASSERT_TRUE(link::ProgrammingEnable(rig.link));
    link::SetCoreMode(rig.link, ChipFamily::Mcs51);
    EXPECT_FALSE(rig.adapter.programmingMode());
    EXPECT_TRUE(rig.log.lines.empty());
}

// No enable is sent, so the erase must not turn 0x12 into 0xFF and the lock byte must not change.
// The signature read still gets a reply, which means that received alone does not prove that a
// chip answered.
TEST(SimAdapter, ChipCommandsOutsideProgrammingModeChangeNothing) {
    Rig rig;
    SimChip& chip = rig.adapter.insertChip(ChipKind::Atmega16);
    chip.flash()[0] = 0x12;
    link::ChipErase(rig.link, 1);
    link::WriteLockBits(rig.link, 0x00);
    const link::SignatureReply signature = link::ReadSignature(rig.link);
    EXPECT_EQ(chip.flash()[0], 0x12);
    EXPECT_EQ(chip.lockByte(), 0xFF);
    EXPECT_TRUE(signature.received); // answered, with zeros
    EXPECT_EQ(signature.bytes, (Signature{0, 0, 0}));
}

TEST(SimAdapter, PacketsAfterAPageLoadHeaderAreDataWhateverTheirBytes) {
    Rig rig;
    SimChip& chip = rig.adapter.insertChip(ChipKind::Atmega16);
    ASSERT_TRUE(link::ProgrammingEnable(rig.link));
    // The page goes out as two packets of 64 bytes. An erase command is placed at the start of the
    // first and a page write at offset 64, the start of the second, where an adapter that looked
    // for commands would find them.
    std::vector<std::uint8_t> page(128, 0x00);
    const auto erase = packets::ChipErase(1);
    std::copy(erase.begin(), erase.begin() + 5, page.begin());
    const auto pageWrite = packets::WriteFlashPage(3);
    std::copy(pageWrite.begin(), pageWrite.begin() + 4, page.begin() + 64);
    // A marker outside page 0: an erase would turn this zero into 0xFF.
    chip.flash()[0x300] = 0x00;

    EXPECT_TRUE(link::LoadFlashPage(rig.link, 1, page));
    EXPECT_EQ(chip.flash()[0x300], 0x00); // no erase, no page write happened
    EXPECT_TRUE(link::WriteFlashPage(rig.link, 0));
    // All 128 bytes must reach the flash, including those that look like commands.
    EXPECT_EQ(std::vector<std::uint8_t>(chip.flash().begin(), chip.flash().begin() + 128), page);
}

// The page holds zeros and the flash is blank, so a single loaded byte would show as 0x00 after
// the page write. Code 1 is the one used for the ATmega16 and has no effect on this chip.
TEST(SimAdapter, AnUnknownPageLoadCodeLoadsNothing) {
    Rig rig;
    SimChip& chip = rig.adapter.insertChip(ChipKind::Atmega128);
    ASSERT_TRUE(link::ProgrammingEnable(rig.link));
    const std::vector<std::uint8_t> page(256, 0x00);
    EXPECT_TRUE(link::LoadFlashPage(rig.link, 4, page)); // header only
    EXPECT_TRUE(link::WriteFlashPage(rig.link, 0));
    EXPECT_TRUE(link::LoadFlashPage(rig.link, 1, page)); // a code of another chip
    EXPECT_TRUE(link::WriteFlashPage(rig.link, 0));
    EXPECT_EQ(chip.flash()[0], 0xFF);
    for (const BulkStep& step : rig.bus.bulkSteps()) {
        EXPECT_EQ(step.result, 64) << step; // every packet had its reply
    }
}

// In AVR mode the address counts words: 0x40 stands for bytes 0x80 and 0x81, fetched by separate
// low and high reads. In 8051 mode it counts bytes, so the block at 0x40 has address 0x41 at index
// 1.
TEST(SimAdapter, FlashReadsByCoreMode) {
    Rig avr;
    SimChip& avrChip = avr.adapter.insertChip(ChipKind::Atmega16);
    avrChip.flash()[0x80] = 0x0C; // word 0x40
    avrChip.flash()[0x81] = 0x94;
    ASSERT_TRUE(link::ProgrammingEnable(avr.link));
    EXPECT_EQ(link::ReadFlashBlock(avr.link, packets::kFlashLowBytes, 0x40).bytes[0], 0x0C);
    EXPECT_EQ(link::ReadFlashBlock(avr.link, packets::kFlashHighBytes, 0x40).bytes[0], 0x94);

    Rig mcs51;
    SimChip& mcs51Chip = mcs51.adapter.insertChip(ChipKind::Lm201);
    mcs51Chip.flash()[0x41] = 0xA5;
    mcs51.mcs51Clocks();
    link::SetCoreMode(mcs51.link, ChipFamily::Mcs51);
    ASSERT_TRUE(link::ProgrammingEnable(mcs51.link));
    EXPECT_EQ(link::ReadFlashBlock(mcs51.link, packets::kFlashLowBytes, 0x40).bytes[1], 0xA5);
    // Index 63 of this block is address 0x2FFF, which was not written and reads as blank.
    EXPECT_EQ(link::ReadFlashBlock(mcs51.link, packets::kFlashLowBytes, 0x2FC0).bytes[63], 0xFF);
}

} // namespace
} // namespace strizh::sim
