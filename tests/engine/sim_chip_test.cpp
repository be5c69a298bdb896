/*
 * Checks the simulated chips against the engine's catalogue and against the rules for erasing,
 * programming, locking and configuration bytes. Socket puts a chip in an adapter and brings it
 * into programming mode, after which the tests send engine transactions and compare what the chip
 * holds or what reads back. Some tests set the chip's memory or lock byte directly, to reach a
 * state without passing through the rules under test. Order matters in many of them, because a
 * lock byte written early blocks later writes and an erase brings back the blank state.
 */
#include "chips/ChipModel.h"
#include "engine/support/Recorders.h"
#include "link/Transactions.h"
#include "sim/VirtualBus.h"
#include "support/StrictBus.h"

#include <gtest/gtest.h>
#include <numeric>

namespace strizh::sim {
namespace {

namespace packets = link::packets;
using chips::ChipFamily;
using packets::ExtendedEraseForm;

// An adapter with a chip, in the chip's core mode and in programming mode, driven through the
// engine's transactions.
struct Socket {
    // The adapter reference and the link both depend on bus, and the link on log as well, so this
    // order of declaration has to stay.
    testing::StrictBus bus;
    SimAdapter& adapter = bus.attachAdapter();
    testing::RecordingLog log;
    link::AdapterLink link{bus, log};

    // Does by hand what a connection does: open, choose configuration 1, claim interface 0. The
    // core mode is sent before the first enable, since the enable must reach the chip in its own
    // family's mode. The checks are EXPECT because googletest's ASSERT macros cannot be used in a
    // constructor; a failure is recorded and the test goes on.
    explicit Socket(ChipKind kind) {
        adapter.insertChip(kind);
        link.handle = bus.open(bus.usbDevice(adapter));
        EXPECT_EQ(bus.setConfiguration(link.handle, 1), 0);
        EXPECT_EQ(bus.claimInterface(link.handle, 0), 0);
        link::SetCoreMode(link, chip().silicon().family);
        if (chip().silicon().isMcs51()) {
            // The family's clocks, as the selection sends them: the adapter's start-up ISP clock
            // (125 kHz) is too fast for an 8051 chip on CLK's 1 MHz.
            link::SetTargetClock(link, 0xB0);
            // With CLK raised to 4 MHz the chip's limit is a sixteenth of it, 250 kHz, and this
            // code's 62.5 kHz lies well below. At CLK's first 1 MHz the limit would be 62.5 kHz.
            link::SetIspClock(link, 0xA6);
        }
        EXPECT_TRUE(link::ProgrammingEnable(link));
    }
    SimChip& chip() { return adapter.chip(); }
    // Uses the number of the ChipKind as the index into the catalogue, so the two must keep the
    // same order; the first test below checks that they agree.
    const chips::ChipModel& model() { return chips::chipAt(static_cast<int>(chip().kind())); }

    // The bytes go into the chip's page buffer first, and the second command then programs that
    // buffer into the numbered page. Results are not checked here: callers look at the memory
    // afterwards, and some expect the write to be refused.
    void writePage(std::uint8_t code, int number, std::span<const std::uint8_t> bytes) {
        link::LoadFlashPage(link, code, bytes);
        link::WriteFlashPage(link, static_cast<std::uint16_t>(number));
    }
    // The engine's erase for the chip: the chip erase, then the extended erase of 8051 chips.
    void erase() {
        // The chip erase alone leaves the EEPROM and user page of an Lm202 as they were, and that
        // chip ignores the extended form meant for the Lm201, so the form is chosen by kind.
        link::ChipErase(link, model().chipCode);
        if (chip().kind() == ChipKind::Lm201) {
            link::ExtendedErase(link, ExtendedEraseForm::Mcs51First, 5);
        } else if (chip().kind() == ChipKind::Lm202) {
            link::ExtendedErase(link, ExtendedEraseForm::Mcs51Second, 5);
        }
    }
    // The whole Flash by the read scheme of the chip's family.
    std::vector<std::uint8_t> readFlash() {
        std::vector<std::uint8_t> flash;
        // An 8051 chip is read by byte address, 64 bytes a block.
        if (chip().silicon().isMcs51()) {
            for (int address = 0; address < chip().silicon().flashBytes; address += 64) {
                const auto block =
                    link::ReadFlashBlock(link, packets::kFlashLowBytes, static_cast<std::uint16_t>(address));
                flash.insert(flash.end(), block.bytes.begin(), block.bytes.end());
            }
            return flash;
        }
        // AVR Flash is addressed in words, and low and high bytes come in separate blocks of 64,
        // joined here with the low byte first. For 16 KB that is 8192 words in 128 steps, two
        // blocks each. Word addresses also keep 128 KB within 16 bits: the last step starts at
        // 0xFFC0.
        for (int word = 0; word < chip().silicon().flashBytes / 2; word += 64) {
            const auto low =
                link::ReadFlashBlock(link, packets::kFlashLowBytes, static_cast<std::uint16_t>(word));
            const auto high =
                link::ReadFlashBlock(link, packets::kFlashHighBytes, static_cast<std::uint16_t>(word));
            for (int k = 0; k < 64; ++k) {
                flash.push_back(low.bytes[static_cast<std::size_t>(k)]);
                flash.push_back(high.bytes[static_cast<std::size_t>(k)]);
            }
        }
        return flash;
    }
};

std::vector<std::uint8_t> Pattern(int size, int seed) {
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
    // The values count up from the seed and wrap after 255, so Pattern(256, 1) ends in 0. Pages
    // with different seeds differ at every offset, and a shifted page does not compare equal.
    std::iota(bytes.begin(), bytes.end(), static_cast<std::uint8_t>(seed));
    return bytes;
}

constexpr ChipKind kAllChips[] = {ChipKind::Lm101,     ChipKind::Atmega16, ChipKind::Atmega8535,
                                  ChipKind::Atmega128, ChipKind::Lm102,    ChipKind::Lm201,
                                  ChipKind::Lm202};

TEST(SimChip, SiliconAgreesWithTheCatalogue) {
    for (const ChipKind kind : kAllChips) {
        const ChipSilicon& silicon = SiliconOf(kind);
        const chips::ChipModel& model = chips::chipAt(static_cast<int>(kind));
        SCOPED_TRACE(model.labelText);
        EXPECT_EQ(ChipKindAt(model.index), kind);
        EXPECT_EQ(silicon.name, model.labelText);
        EXPECT_EQ(silicon.family, model.family);
        EXPECT_EQ(silicon.flashBytes, model.flashBytes);
        EXPECT_EQ(silicon.eepromBytes, model.eepromBytes);
        EXPECT_EQ(silicon.userPageBytes, model.userPageBytes);
        EXPECT_EQ(silicon.erasedByte, model.blankByte);
        EXPECT_EQ(silicon.eraseCode, model.chipCode);
        EXPECT_EQ(silicon.hasExtendedByte, model.hasExtendedConfigByte());
        EXPECT_EQ(silicon.bootSizeWords, model.bootSizeWords);
        // The plan depends on the high configuration byte, whose boot size bits decide where main
        // pages end and boot pages begin. The factory value is used because a newly made SimChip
        // holds it.
        for (const chips::FlashPageRun& run : chips::FlashPagePlan(model, silicon.factoryHigh)) {
            // hasBootPages() is asked first, so the boot code of a chip without boot pages is
            // never compared.
            const bool boot = silicon.hasBootPages() && run.pageLoadCode == silicon.bootPageLoadCode;
            EXPECT_EQ(run.pageBytes, boot ? silicon.bootPageBytes : silicon.pageBytes);
            // Page data travels in packets of 64 bytes, so a page of 256 bytes must be announced
            // as four of them.
            EXPECT_EQ(run.pageBytes, packets::FlashPageDataPackets(run.pageLoadCode) * 64);
            EXPECT_EQ(SimChip(kind).pageAddress(run.pageLoadCode, 0), run.firstAddress);
        }
    }
    EXPECT_THROW(ChipKindAt(7), std::out_of_range);
}

TEST(SimChip, FactoryState) {
    struct Case {
        ChipKind kind;
        Signature signature;
        std::uint8_t low, high, extended;
    };
    // Lm101 and ATmega8535 carry the same signature, so it cannot tell the two apart. 0xFF in the
    // last column also fits a chip without an extended byte: the ATmega16 reads 0xFF there even
    // after a write.
    const Case cases[] = {
        {ChipKind::Lm101, {0x1E, 0x93, 0x08}, 0xE1, 0xD9, 0xFF},
        {ChipKind::Atmega16, {0x1E, 0x94, 0x03}, 0xE1, 0x99, 0xFF},
        {ChipKind::Atmega8535, {0x1E, 0x93, 0x08}, 0xE1, 0xD9, 0xFF},
        {ChipKind::Atmega128, {0x1E, 0x97, 0x02}, 0xE1, 0x99, 0xFD},
        {ChipKind::Lm102, {0x1E, 0x97, 0x82}, 0xE1, 0x99, 0xFD},
        {ChipKind::Lm201, {0x1E, 0x73, 0x01}, 0x1E, 0xFF, 0xFF},
        {ChipKind::Lm202, {0x1E, 0x75, 0x01}, 0x1E, 0xFF, 0xFF},
    };
    for (const Case& c : cases) {
        Socket socket(c.kind);
        SCOPED_TRACE(socket.chip().silicon().name);
        EXPECT_EQ(link::ReadSignature(socket.link).bytes, c.signature);
        EXPECT_EQ(link::ReadLowConfigByte(socket.link).value, c.low);
        EXPECT_EQ(link::ReadHighConfigByte(socket.link).value, c.high);
        EXPECT_EQ(link::ReadExtendedConfigByte(socket.link).value, c.extended);
        EXPECT_EQ(link::ReadLockBits(socket.link).value, 0xFF);
        // Blank is not 0xFF on every chip: Lm101 and Lm102 erase to 0x00.
        const std::uint8_t erased = socket.model().blankByte;
        EXPECT_EQ(link::ReadEepromBlock(socket.link, 0).bytes[0], erased);
        EXPECT_EQ(socket.readFlash(),
                  std::vector<std::uint8_t>(static_cast<std::size_t>(socket.model().flashBytes), erased));
    }
}

// Every run of the engine's page plan lands where the engine's read scheme finds it.
TEST(SimChip, PagesWrittenAfterEraseReadBackWhereThePlanPutsThem) {
    for (const ChipKind kind : kAllChips) {
        Socket socket(kind);
        SCOPED_TRACE(socket.chip().silicon().name);
        socket.erase();
        std::vector<std::uint8_t> expected(static_cast<std::size_t>(socket.model().flashBytes),
                                           socket.model().blankByte);
        // Read from the chip and not taken from the catalogue, so the plan splits the Flash just
        // where the chip itself does.
        const std::uint8_t high = link::ReadHighConfigByte(socket.link).value;
        int seed = 1;
        for (const chips::FlashPageRun& run : chips::FlashPagePlan(socket.model(), high)) {
            // Each run gets its own seed, so a page that lands in another run's area shows up as a
            // difference.
            const std::vector<std::uint8_t> page = Pattern(run.pageBytes, seed++);
            // The second and the last page of the run are written. Page 0 would come out right
            // even with a wrong page size, since its offset is zero either way.
            for (const int number : {1, run.pageCount - 1}) {
                socket.writePage(run.pageLoadCode, number, page);
                std::copy(page.begin(), page.end(),
                          expected.begin() + run.firstAddress + number * run.pageBytes);
            }
        }
        EXPECT_EQ(socket.readFlash(), expected);
        // A failed transaction leaves a line in the log, as the unplug test of the bus shows for
        // the enable, so this catches errors that the memory comparison would not explain.
        EXPECT_TRUE(socket.log.lines.empty());
    }
}

TEST(SimChip, ProgrammingOnlyMovesBitsAwayFromTheErasedValue) {
    struct Case {
        ChipKind kind;
        std::uint8_t afterBoth;
    };
    // A chip blank at 0xFF can only clear bits: 0x0F and then 0xF0 leave 0x00. One blank at 0x00
    // can only set them, and the same two writes leave 0xFF.
    for (const Case c : {Case{ChipKind::Atmega16, 0x00}, Case{ChipKind::Lm101, 0xFF}}) {
        Socket socket(c.kind);
        const std::uint8_t code = socket.model().chipCode;
        const int pageBytes = socket.model().flashPageBytes;
        socket.writePage(code, 0, std::vector<std::uint8_t>(static_cast<std::size_t>(pageBytes), 0x0F));
        socket.writePage(code, 0, std::vector<std::uint8_t>(static_cast<std::size_t>(pageBytes), 0xF0));
        EXPECT_EQ(socket.chip().flash()[0], c.afterBoth);
        // After an erase a single write of 0xF0 reads back exactly, whichever way the chip's bits
        // move.
        socket.erase();
        socket.writePage(code, 0, std::vector<std::uint8_t>(static_cast<std::size_t>(pageBytes), 0xF0));
        EXPECT_EQ(socket.chip().flash()[0], 0xF0);
    }
}

TEST(SimChip, Lm102BootPagesFollowTheBootSizeBits) {
    struct Case {
        std::uint8_t high;
        int bootStart;
    };
    // Bits 2 and 1 of the high byte choose the boot size: 00 in 0x99 gives 8 KB below the end at
    // 0x20000, and each step up halves it, down to 1 KB for 0x9F.
    for (const Case c :
         {Case{0x99, 0x1E000}, Case{0x9B, 0x1F000}, Case{0x9D, 0x1F800}, Case{0x9F, 0x1FC00}}) {
        Socket socket(ChipKind::Lm102);
        link::WriteHighConfigByte(socket.link, c.high);
        // Code 7 loads main pages of 256 bytes, so page 1 covers 0x100 to 0x1FF. Code 8 loads boot
        // pages of 64 bytes, counted from the boot start and not from address 0.
        socket.writePage(7, 1, std::vector<std::uint8_t>(256, 0x11));
        socket.writePage(8, 0, std::vector<std::uint8_t>(64, 0x22));
        const auto flash = socket.chip().flash();
        EXPECT_EQ(flash[0xFF], 0x00);
        EXPECT_EQ(flash[0x100], 0x11);
        EXPECT_EQ(flash[0x1FF], 0x11);
        EXPECT_EQ(flash[static_cast<std::size_t>(c.bootStart) - 1], 0x00) << c.high;
        EXPECT_EQ(flash[static_cast<std::size_t>(c.bootStart)], 0x22) << c.high;
        EXPECT_EQ(flash[static_cast<std::size_t>(c.bootStart) + 63], 0x22) << c.high;
    }
}

TEST(SimChip, ChipEraseKeepsTheEepromWhileEesaveIsProgrammed) {
    struct Case {
        ChipKind kind;
        std::uint8_t high;
        std::uint8_t eepromAfter;
    };
    // EESAVE is bit 3 of the high byte, and programmed means 0: it is set in 0x99 and 0xD9, where
    // the EEPROM is erased, and clear in 0x91, where 0x5A survives.
    const Case cases[] = {
        {ChipKind::Atmega16, 0x99, 0xFF}, // EESAVE unprogrammed
        {ChipKind::Atmega16, 0x91, 0x5A}, // EESAVE programmed
        {ChipKind::Lm101, 0xD9, 0x00},    // erases to its own erased value
        {ChipKind::Atmega128, 0x91, 0x5A},
    };
    for (const Case& c : cases) {
        Socket socket(c.kind);
        SCOPED_TRACE(socket.chip().silicon().name);
        link::WriteHighConfigByte(socket.link, c.high);
        link::WriteEepromByte(socket.link, 3, 0x5A);
        socket.writePage(socket.model().chipCode, 0, std::vector<std::uint8_t>(64, 0x5A));
        // The lock byte has to come last, because a locked chip refuses the EEPROM and Flash
        // writes above.
        link::WriteLockBits(socket.link, 0xC0);

        link::ChipErase(socket.link, socket.model().chipCode);

        EXPECT_EQ(socket.chip().eeprom()[3], c.eepromAfter);
        EXPECT_EQ(socket.chip().flash()[0], socket.model().blankByte);
        EXPECT_EQ(link::ReadLockBits(socket.link).value, 0xFF);
        // The erase resets the lock byte but not the configuration bytes, so the EESAVE choice
        // outlives it.
        EXPECT_EQ(link::ReadHighConfigByte(socket.link).value, c.high);
    }
}

TEST(SimChip, ChipEraseObeysOnlyItsOwnCode) {
    Socket socket(ChipKind::Atmega8535);
    // Writes the cell directly, past the rule that programming only moves bits one way.
    socket.chip().flash()[0] = 0x12;
    link::ChipErase(socket.link, 1);
    EXPECT_EQ(socket.chip().flash()[0], 0x12);
    link::ChipErase(socket.link, 2);
    EXPECT_EQ(socket.chip().flash()[0], 0xFF);
}

TEST(SimChip, AnEraseThatDoesNotTakeLeavesEverything) {
    Socket socket(ChipKind::Atmega16);
    socket.chip().flash()[0x3C00] = 0x12;
    socket.chip().eeprom()[5] = 0x34;
    socket.chip().setLockByte(0xFC);
    // From here on the erase command is still sent, but the chip keeps Flash, EEPROM and lock
    // byte.
    socket.chip().failErases();
    link::ChipErase(socket.link, 1);
    EXPECT_EQ(socket.chip().flash()[0x3C00], 0x12);
    EXPECT_EQ(socket.chip().eeprom()[5], 0x34);
    EXPECT_EQ(socket.chip().lockByte(), 0xFC);
}

TEST(SimChip, LockBitsOnlyClearUntilAnErase) {
    struct Case {
        ChipKind kind;
        std::uint8_t first, second, after; // after writing first, then second
    };
    // Each write is ANDed with what is stored: 0xFE and then 0xF3 leave 0xF2. On the 8051 chips
    // the upper five bits read as ones, so 0xE4 and then 0xE0 leave 000 in the low three and read
    // 0xF8.
    const Case cases[] = {
        {ChipKind::Atmega16, 0xFC, 0xFF, 0xFC},
        {ChipKind::Atmega16, 0xFE, 0xF3, 0xF2},
        {ChipKind::Lm201, 0xE6, 0xE7, 0xFE}, // only bits 2..0 are lock bits
        {ChipKind::Lm202, 0xE4, 0xE0, 0xF8},
    };
    for (const Case& c : cases) {
        Socket socket(c.kind);
        link::WriteLockBits(socket.link, c.first);
        link::WriteLockBits(socket.link, c.second);
        EXPECT_EQ(link::ReadLockBits(socket.link).value, c.after);
        socket.erase();
        EXPECT_EQ(link::ReadLockBits(socket.link).value, 0xFF);
    }
}

TEST(SimChip, LockedChipsRefuseWritesAndHideTheirData) {
    Socket socket(ChipKind::Atmega16);
    socket.chip().flash()[0] = 0x34;
    link::WriteLockBits(socket.link, 0xFE); // further programming disabled
    // Zeros are written because on a chip that erases to 0xFF they would change any cell that
    // accepted them.
    socket.writePage(1, 0, std::vector<std::uint8_t>(128, 0x00));
    link::WriteEepromByte(socket.link, 0, 0x00);
    link::WriteLowConfigByte(socket.link, 0x00);
    EXPECT_EQ(socket.chip().flash()[0], 0x34);
    EXPECT_EQ(socket.chip().eeprom()[0], 0xFF);
    EXPECT_EQ(link::ReadLowConfigByte(socket.link).value, 0xE1);
    EXPECT_EQ(link::ReadFlashBlock(socket.link, packets::kFlashLowBytes, 0).bytes[0], 0x34);

    // The lock byte itself can still be tightened on a locked chip. With bit 1 cleared as well,
    // the Flash reads 0xFF in place of 0x34, while the signature stays readable.
    link::WriteLockBits(socket.link, 0xFC); // reading disabled too
    EXPECT_EQ(link::ReadFlashBlock(socket.link, packets::kFlashLowBytes, 0).bytes[0], 0xFF);
    EXPECT_EQ(link::ReadSignature(socket.link).bytes, (Signature{0x1E, 0x94, 0x03}));
}

TEST(SimChip, OlderLm101ErasesAndLocksOnlyOnTheInternalRcOscillator) {
    struct Case {
        Signature signature;
        std::uint8_t low;
        bool erases, locks, lockKeptByErase;
    };
    // 0xE1 and 0xE4 choose the internal RC, 0xE0 an external clock and 0xE5 an external RC. The
    // older signature needs one of the first two to erase or lock at all, and even then a chip
    // erase leaves its lock byte.
    const Case cases[] = {
        {kRevisedLm101Signature, 0xE0, true, true, false}, {kOlderLm101Signature, 0xE1, true, true, true},
        {kOlderLm101Signature, 0xE4, true, true, true},    {kOlderLm101Signature, 0xE0, false, false, true},
        {kOlderLm101Signature, 0xE5, false, false, true},
    };
    for (const Case& c : cases) {
        Socket socket(ChipKind::Lm101);
        SCOPED_TRACE(c.low);
        socket.chip().setSignature(c.signature);
        socket.chip().setConfigByte(ConfigByte::Low, c.low);
        link::WriteLockBits(socket.link, 0xFE);
        EXPECT_EQ(socket.chip().lockByte(), c.locks ? 0xFE : 0xFF);

        // Set directly, so that the chips which just refused the lock write also enter the erase
        // with a lock byte to lose.
        socket.chip().setLockByte(0xFE);
        socket.chip().flash()[0] = 0x77;
        link::ChipErase(socket.link, 0);
        EXPECT_EQ(socket.chip().flash()[0], c.erases ? 0x00 : 0x77);
        EXPECT_EQ(socket.chip().lockByte(), c.lockKeptByErase ? 0xFE : 0xFF);

        // The Rc form clears the lock byte that the plain erase left on an older chip, but only
        // where that chip can erase: with 0xE1 it goes from 0xFE to 0xFF, with 0xE0 it stays 0xFE.
        link::ExtendedErase(socket.link, ExtendedEraseForm::Rc, 0);
        EXPECT_EQ(socket.chip().lockByte(), c.lockKeptByErase && !c.erases ? 0xFE : 0xFF);
    }
}

TEST(SimChip, Mcs51EepromPagesUserPageAndExtendedErase) {
    Socket socket(ChipKind::Lm202);
    // 32 values from 0x40 to 0x5F. Both writes start at offset 0x20, so 0x1F must stay blank and,
    // in the EEPROM, 0x3F holds the last value.
    const std::vector<std::uint8_t> half = Pattern(32, 0x40);
    link::WriteEepromPage(socket.link, 0x20, std::span<const std::uint8_t, 32>(half));
    link::WriteUserArrayHalf(socket.link, packets::kUserArraySecondHalf,
                             std::span<const std::uint8_t, 32>(half));
    const auto eeprom = link::ReadEepromBlock(socket.link, 0x00).bytes;
    const auto user = link::ReadUserArray(socket.link).bytes;
    EXPECT_EQ(eeprom[0x1F], 0xFF);
    EXPECT_EQ(eeprom[0x20], 0x40);
    EXPECT_EQ(eeprom[0x3F], 0x5F);
    EXPECT_EQ(user[0x1F], 0xFF);
    EXPECT_EQ(user[0x20], 0x40);

    // The EEPROM and the user page must survive two commands: the chip erase with the right code,
    // and the extended erase in the form of the other chip.
    link::ChipErase(socket.link, 5);
    link::ExtendedErase(socket.link, ExtendedEraseForm::Mcs51First, 5); // the other chip's form
    EXPECT_EQ(socket.chip().eeprom()[0x20], 0x40);
    EXPECT_EQ(socket.chip().userPage()[0x20], 0x40);
    link::ExtendedErase(socket.link, ExtendedEraseForm::Mcs51Second, 5);
    EXPECT_EQ(socket.chip().eeprom()[0x20], 0xFF);
    EXPECT_EQ(socket.chip().userPage()[0x20], 0xFF);
}

TEST(SimChip, AvrEepromAndConfigurationBytes) {
    Socket socket(ChipKind::Atmega128);
    // The last of the 4096 EEPROM bytes. A block is 64 bytes long, so the one from 0x0FC0 carries
    // it at index 63.
    link::WriteEepromByte(socket.link, 0x0FFF, 0x5A);
    EXPECT_EQ(link::ReadEepromBlock(socket.link, 0x0FC0).bytes[63], 0x5A);
    link::WriteLowConfigByte(socket.link, 0x3F);
    link::WriteHighConfigByte(socket.link, 0x01);
    link::WriteExtendedConfigByte(socket.link, 0x00);
    EXPECT_EQ(link::ReadLowConfigByte(socket.link).value, 0x3F);
    EXPECT_EQ(link::ReadHighConfigByte(socket.link).value, 0x01);
    EXPECT_EQ(link::ReadExtendedConfigByte(socket.link).value, 0xFC); // bits 7..2 are unused

    // A chip without the extended byte ignores the write and goes on reading 0xFF.
    Socket withoutExtended(ChipKind::Atmega16);
    link::WriteExtendedConfigByte(withoutExtended.link, 0x00);
    EXPECT_EQ(link::ReadExtendedConfigByte(withoutExtended.link).value, 0xFF);
}

} // namespace
} // namespace strizh::sim
