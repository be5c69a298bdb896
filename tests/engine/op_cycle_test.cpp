// Write, verify and read back real firmware on every chip: the engine's page plan, the adapter's
// page addressing and the chip's memory must agree for the image to come back unchanged.
#include "engine/support/OperationRig.h"
#include "images/ImageFiles.h"
#include "operations/EepromOperations.h"
#include "operations/FlashOperations.h"

#include <gtest/gtest.h>
#include <string>

namespace strizh::testing {
namespace {

using operations::OperationStatus;

// STRIZH_TEST_DATA must be a string literal set by the build, naming the folder that contains
// firmware.
std::string Firmware(const char* name) {
    return std::string(STRIZH_TEST_DATA) + "/firmware/" + name;
}

// The files follow the order of the chip table, so the index must be 0 to 6 and a new chip needs
// its own entry. Chips 0 and 2 share a file, as do chips 3 and 4.
const char* FirmwareFor(int chipIndex) {
    static const char* const kFiles[] = {"atmega8535.hex", "atmega16.hex", "atmega8535.hex", "atmega128.hex",
                                         "atmega128.hex",  "lm201.hex",    "lm202.hex"};
    return kFiles[chipIndex];
}

// Addresses from 0 to size - 1 whose texts differ, at most a few, for a readable failure.
std::vector<std::uint32_t> Differences(const images::MemoryImage& a, const images::MemoryImage& b, int size) {
    std::vector<std::uint32_t> found;
    // The search ends at the fifth difference, so five results mean at least five.
    for (std::uint32_t address = 0; address < static_cast<std::uint32_t>(size) && found.size() < 5;
         ++address) {
        if (a.cellText(address) != b.cellText(address)) {
            found.push_back(address);
        }
    }
    return found;
}

// Goes over the whole memory of the chip, not just the range the file filled, so bytes outside the
// firmware must also equal what the image returns for them. An empty memory counts as equal.
bool ChipHolds(std::span<const std::uint8_t> memory, const images::MemoryImage& image) {
    for (std::uint32_t address = 0; address < memory.size(); ++address) {
        if (memory[address] != image.byteAt(address)) {
            return false;
        }
    }
    return true;
}

// Opens the firmware, writes it from its file (window hidden) with erase and verify, reads it
// back into a fresh image, and does the same for the EEPROM data.
void RunCycle(OperationRig& rig, const char* firmware) {
    const auto opened = images::OpenImageFile(rig.flash, images::ImageKind::Flash, rig.chip, false,
                                              Firmware(firmware), rig.log);
    // A failed ASSERT returns from this function only, which therefore has to stay void; the
    // calling loop goes on with its next chip.
    ASSERT_TRUE(opened.load.clean());
    RecordingButton erase, compare;
    const auto written =
        operations::WriteFlash(rig.link, rig.chip, rig.flash, rig.eeprom,
                               {.eraseFirst = true, .verifyAfter = true, .imageWindowVisible = false},
                               rig.progress, {rig.button, erase, compare});
    EXPECT_TRUE(written.succeeded()) << "first mismatch " << written.firstMismatch.value_or(0);
    EXPECT_EQ(written.verify, OperationStatus::Completed);
    EXPECT_EQ(rig.log.lines, Lines({"Совпадение"}));
    // Looks into the simulated memory directly. The verify reads through the same addressing as
    // the write, so an error common to both could cancel out there.
    EXPECT_TRUE(ChipHolds(rig.simChip().flash(), rig.flash));

    // A fresh image, so that any cell the read leaves out shows up as a difference.
    images::MemoryImage readBack;
    const auto read = operations::ReadFlash(rig.link, rig.chip, readBack, rig.progress, rig.button);
    EXPECT_TRUE(read.succeeded());
    EXPECT_EQ(Differences(rig.flash, readBack, rig.chip.flashBytes), std::vector<std::uint32_t>{});

    // Loaded only after the Flash part is finished; rig.flash stays as it is and is handed to the
    // EEPROM write as the other image.
    const auto eepromOpened = images::OpenImageFile(rig.eeprom, images::ImageKind::Eeprom, rig.chip, false,
                                                    Firmware("calibration.eep"), rig.log);
    ASSERT_TRUE(eepromOpened.load.clean());
    const auto eepromWritten =
        operations::WriteEeprom(rig.link, rig.chip, rig.eeprom, rig.flash,
                                {.userPage = false, .verifyAfter = true, .imageWindowVisible = false},
                                rig.progress, {rig.button, compare});
    EXPECT_TRUE(eepromWritten.succeeded());
    EXPECT_TRUE(ChipHolds(rig.simChip().eeprom(), rig.eeprom));
    images::MemoryImage eepromBack;
    EXPECT_TRUE(
        operations::ReadEeprom(rig.link, rig.chip, false, eepromBack, rig.progress, rig.button).succeeded());
    EXPECT_EQ(Differences(rig.eeprom, eepromBack, rig.chip.eepromBytes), std::vector<std::uint32_t>{});
    // The Flash stayed as written: no EEPROM operation touches it.
    EXPECT_TRUE(operations::CompareFlash(rig.link, rig.chip, readBack, rig.progress, rig.button).succeeded());
}

TEST(WriteVerifyReadCycle, EveryChipGetsItsFirmwareBackUnchanged) {
    for (int index = 0; index < chips::kChipCount; ++index) {
        // A new rig for each chip, so no memory, image or log carries over.
        OperationRig rig(index);
        SCOPED_TRACE(std::string(rig.chip.labelText));
        // Old contents that only the erase clears.
        for (std::size_t a = 0; a < rig.simChip().flash().size(); ++a) {
            // The factor 37 is odd, so the pattern takes all 256 values before it repeats. Address
            // 0 gets 11, address 1 gets 48, and address 7 gets 270, which is stored as 14.
            rig.simChip().flash()[a] = static_cast<std::uint8_t>(a * 37 + 11);
        }
        RunCycle(rig, FirmwareFor(index));
    }
}

TEST(WriteVerifyReadCycle, OlderLm101OnItsInternalRcOscillator) {
    OperationRig rig(0);
    // Signature and low byte are changed before the cycle, while the chip entry stays that of
    // index 0. The same operations must therefore cope with both variants of this chip.
    rig.simChip().setSignature(sim::kOlderLm101Signature);
    rig.simChip().setConfigByte(sim::ConfigByte::Low, 0xE2);
    for (std::size_t a = 0; a < rig.simChip().flash().size(); ++a) {
        // 0xA5 has cleared bits in every cell, so the old contents differ from erased memory
        // everywhere.
        rig.simChip().flash()[a] = 0xA5;
    }
    RunCycle(rig, FirmwareFor(0));
}

TEST(WriteVerifyReadCycle, Lm102WithEveryBootAreaSize) {
    // The four values differ only in bits 2 and 1, which run through 00, 01, 10 and 11 and select
    // the boot area size. The full Flash must come back unchanged with each of them.
    for (const std::uint8_t high : {0x99, 0x9B, 0x9D, 0x9F}) {
        OperationRig rig(4);
        SCOPED_TRACE(static_cast<int>(high));
        rig.simChip().setConfigByte(sim::ConfigByte::High, high);
        RunCycle(rig, FirmwareFor(4));
    }
}

TEST(WriteVerifyReadCycle, UserPageOfTheMcs51Chips) {
    for (const int index : {5, 6}) {
        OperationRig rig(index);
        SCOPED_TRACE(std::string(rig.chip.labelText));
        // The user page gets the first 64 bytes of the firmware.
        images::MemoryImage firmware;
        images::OpenImageFile(firmware, images::ImageKind::Flash, rig.chip, false,
                              Firmware(FirmwareFor(index)), rig.log);
        for (std::uint32_t i = 0; i < 64; ++i) {
            // Bytes 0x100 to 0x13F of the firmware image go to cells 0 to 63.
            rig.eeprom.putByte(i, firmware.byteAt(i + 0x100));
        }
        // The cells were filled one by one and not loaded from a file, so the image is marked as
        // holding data here.
        rig.eeprom.setEmpty(false);
        RecordingButton compare;
        const auto written =
            operations::WriteEeprom(rig.link, rig.chip, rig.eeprom, rig.flash,
                                    {.userPage = true, .verifyAfter = true, .imageWindowVisible = false},
                                    rig.progress, {rig.button, compare});
        EXPECT_TRUE(written.succeeded());
        // Checks the separate user page memory, which shows that the userPage option led the write
        // there.
        EXPECT_TRUE(ChipHolds(rig.simChip().userPage(), rig.eeprom));
        images::MemoryImage back;
        EXPECT_TRUE(
            operations::ReadEeprom(rig.link, rig.chip, true, back, rig.progress, rig.button).succeeded());
        EXPECT_EQ(Differences(rig.eeprom, back, 64), std::vector<std::uint32_t>{});
        // 64 bytes at 16 per row make four rows, so the image read back is no larger than the
        // page.
        EXPECT_EQ(back.rowCount(), 4);
    }
}

} // namespace
} // namespace strizh::testing
