/*
 * Writes small files into a temporary directory, opens them through OpenImageFile or
 * ReloadForWrite, and compares the image, the log and the returned result with fixed expectations.
 * An open first resets the image to the fill and capacity of the chosen chip and then loads over
 * it, so cells the file leaves alone show the fill. A reload takes the path from the image itself,
 * loads without a reset and marks the other image empty. In both cases the empty flag of the image
 * tells whether it holds anything to write.
 */
#include "chips/ChipModel.h"
#include "image_test_files.h"
#include "images/BinaryReader.h"
#include "images/ImageFileLines.h"
#include "images/ImageFiles.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

namespace strizh::images {
namespace {

using chips::chipAt;
using testing::RecordingLog;
using testing::files::TempDir;
using testing::files::WriteFile;

// These numbers go to chipAt, and the expected sizes and fills below depend on the chip each one
// selects: 0 gives 8192 bytes of flash filled with 00, 1 gives 16384 bytes filled with FF.
constexpr int kLm101 = 0;
constexpr int kAtmega16 = 1;
constexpr int kAtmega128 = 3;
constexpr int kLm201 = 5;

// A typed empty list, so that log.lines can be compared with it directly and it can stand in a
// conditional beside a one-line vector.
const std::vector<std::string> kNoLines;

// GoogleTest builds a new fixture for each test, so the directory, image and log start fresh
// there; within one test they carry over from one open to the next.
class OpenFile : public ::testing::Test {
  protected:
    // Writing replaces the content of an existing file, so a test may use the same name again.
    std::string file(std::string_view name, std::string_view text) {
        const std::string path = dir.file(name);
        WriteFile(path, text);
        return path;
    }

    TempDir dir;
    MemoryImage image;
    RecordingLog log;
};

TEST_F(OpenFile, SingleRecordHexForLm101) {
    // The record puts 4 bytes at 0x0010. Its bytes 04+00+10+00+01+02+03+04 add up to 1E, and the
    // checksum E2 brings the sum to 100h, that is, 0 in the low byte.
    const std::string path = file("prog.hex", ":0400100001020304E2\r\n:00000001FF\r\n");
    const OpenResult result = OpenImageFile(image, ImageKind::Flash, chipAt(kLm101), false, path, log);
    EXPECT_TRUE(result.fileChosen);
    EXPECT_EQ(result.format, ImageFileFormat::IntelHex);
    EXPECT_TRUE(result.load.clean());
    // A row holds 16 bytes, so 8192 bytes of flash make 512 rows.
    EXPECT_EQ(image.rowCount(), 512);
    EXPECT_EQ(image.labelledRows(), 512);
    // Rows are counted from 1: row 512 starts at 511 * 16 = 8176 = 0x1FF0.
    EXPECT_EQ(image.rowLabel(512), "0x01ff0");
    for (std::uint32_t address = 0; address < 8192; ++address) {
        const char* expected = "00";
        if (address >= 0x10 && address <= 0x13) {
            static const char* const loaded[] = {"01", "02", "03", "04"};
            expected = loaded[address - 0x10];
        }
        // An assert stops at the first wrong cell instead of reporting up to 8192 of them.
        ASSERT_EQ(image.cellText(address), expected) << address;
    }
    // An address past the reset extent that nothing was stored to has no text at all, not the
    // fill.
    EXPECT_EQ(image.cellText(8192), "");
    EXPECT_EQ(log.lines, kNoLines);
    EXPECT_EQ(image.fileName(), path);
    EXPECT_FALSE(image.isEmpty());
}

TEST_F(OpenFile, CancelledDialogStillResetsTheImage) {
    // A missing path and an empty one both count as a cancelled dialog.
    for (const std::optional<std::string>& cancelled :
         {std::optional<std::string>(), std::optional<std::string>("")}) {
        MemoryImage flash;
        flash.setFileName("earlier.hex");
        PutByte(flash, 5, 0x12);
        // Address 20000 lies past the 16384 bytes of this chip, so the reset must leave it alone,
        // while the byte at 5 must go back to FF.
        PutByte(flash, 20000, 0x34);
        RecordingLog cancelLog;
        cancelLog.append("earlier line");
        const OpenResult result =
            OpenImageFile(flash, ImageKind::Flash, chipAt(kAtmega16), false, cancelled, cancelLog);
        EXPECT_FALSE(result.fileChosen);
        // The earlier line is gone, so the log is cleared even when no file was chosen.
        EXPECT_EQ(cancelLog.lines, std::vector<std::string>{"Файл не выбран"});
        EXPECT_EQ(flash.cellText(5), "FF");
        EXPECT_EQ(flash.cellText(16383), "FF");
        EXPECT_EQ(flash.cellText(20000), "34");
        EXPECT_EQ(flash.rowLabel(1024), "0x03ff0");
        // The labels already reach row 1024, but the row count is 127: resetting alone does not
        // set the count to that of the chip.
        EXPECT_EQ(flash.rowCount(), 127);
        // Without a chosen file the old name stays, although the bytes that came from it have been
        // reset.
        EXPECT_EQ(flash.fileName(), "earlier.hex");
        EXPECT_TRUE(flash.isEmpty());
    }
}

TEST_F(OpenFile, ExtensionChoosesTheReader) {
    // As Intel HEX this stores 42 at address 0, as binary it stores the character codes
    // themselves, so cell 0 shows which reader ran.
    const std::string hexText = ":0100000042BD\n";
    struct Case {
        ImageKind kind;
        const char* name;
        ImageFileFormat format;
    };
    // The extension has to be all lower or all upper case, which is why a.Hex and a.Eep give None,
    // and eep counts for EEPROM but not for flash.
    const Case cases[] = {
        {ImageKind::Flash, "a.hex", ImageFileFormat::IntelHex},
        {ImageKind::Flash, "a.HEX", ImageFileFormat::IntelHex},
        {ImageKind::Flash, "a.bin", ImageFileFormat::Binary},
        {ImageKind::Flash, "a.BIN", ImageFileFormat::Binary},
        {ImageKind::Flash, "DATA.EEP", ImageFileFormat::None},
        {ImageKind::Flash, "a.Hex", ImageFileFormat::None},
        {ImageKind::Flash, "a.txt", ImageFileFormat::None},
        {ImageKind::Eeprom, "DATA.EEP", ImageFileFormat::IntelHex},
        {ImageKind::Eeprom, "a.eep", ImageFileFormat::IntelHex},
        {ImageKind::Eeprom, "a.HEX", ImageFileFormat::IntelHex},
        {ImageKind::Eeprom, "a.BIN", ImageFileFormat::Binary},
        {ImageKind::Eeprom, "a.Eep", ImageFileFormat::None},
    };
    for (const Case& c : cases) {
        const std::string path = file(c.name, hexText);
        MemoryImage target;
        RecordingLog caseLog;
        // This line must not survive the open, or the exact comparison of the log below fails.
        caseLog.append("earlier line");
        const OpenResult result = OpenImageFile(target, c.kind, chipAt(kAtmega16), false, path, caseLog);
        EXPECT_EQ(result.format, c.format) << c.name;
        const char* expected = c.format == ImageFileFormat::IntelHex ? "42"
                               : c.format == ImageFileFormat::Binary ? "3A" // the ":" of the text
                                                                     : "FF";
        EXPECT_EQ(target.cellText(0), expected) << c.name;
        // The path is recorded for an unrecognised extension as well, unlike after a cancelled
        // dialog.
        EXPECT_EQ(target.fileName(), path);
        // An extension the open does not read stores nothing: the image stays empty for a write,
        // and the log says why.
        const bool recognised = c.format != ImageFileFormat::None;
        EXPECT_EQ(caseLog.lines, recognised ? kNoLines : std::vector<std::string>{UnknownFormatLine(path)})
            << c.name;
        EXPECT_EQ(target.isEmpty(), !recognised) << c.name;
        EXPECT_EQ(target.emptyReason(), recognised ? kNoLines : caseLog.lines) << c.name;
    }
}

TEST_F(OpenFile, EepromCapacityFollowsTheChipAndTheUserPageSwitch) {
    // Expected EEPROM bytes, looked up by chip.index, so the order must follow the catalogue
    // numbering.
    const int expected[chips::kChipCount] = {1024, 512, 512, 4096, 4096, 2048, 4096};
    for (const chips::ChipModel& chip : chips::chipCatalogue()) {
        EXPECT_EQ(ImageCapacity(ImageKind::Eeprom, chip, false), expected[chip.index]) << chip.labelText;
        // With the user page switch on, an MCS-51 chip offers 64 bytes in place of its EEPROM;
        // other chips ignore the switch.
        EXPECT_EQ(ImageCapacity(ImageKind::Eeprom, chip, true), chip.isMcs51() ? 64 : expected[chip.index]);
        // The switch has no effect on flash.
        EXPECT_EQ(ImageCapacity(ImageKind::Flash, chip, true), chip.flashBytes);
    }
    // Address 0x40 is 64, the first one after the 64-byte user page, whose extent is 64 / 16 = 4
    // rows.
    const std::string path = file("page.hex", ":0100400011AE\n");
    OpenImageFile(image, ImageKind::Eeprom, chipAt(kLm201), true, path, log);
    EXPECT_EQ(image.rowCount(), 4);
    EXPECT_EQ(image.labelledRows(), 4);
    EXPECT_EQ(image.cellText(63), "FF");
    EXPECT_EQ(image.cellText(64), "11"); // stored past the extent
}

TEST_F(OpenFile, ThreeByteBinaryForAtmega16) {
    // The explicit length 3 keeps the final zero byte, which would otherwise end the C string
    // after two bytes.
    const std::string path = file("three.bin", std::string("\x01\xAB\x00", 3));
    const OpenResult result = OpenImageFile(image, ImageKind::Flash, chipAt(kAtmega16), false, path, log);
    EXPECT_EQ(result.load.bytesStored, 3u);
    EXPECT_EQ(image.cellText(0), "01");
    EXPECT_EQ(image.cellText(1), "AB");
    // A zero from the file is data and shows as 00; the next cell, which the file does not reach,
    // keeps the fill FF.
    EXPECT_EQ(image.cellText(2), "00");
    EXPECT_EQ(image.cellText(3), "FF");
    // The row count follows the chip, 16384 / 16 = 1024, and not the three bytes of the file.
    EXPECT_EQ(image.rowCount(), 1024);
    EXPECT_EQ(log.lines, kNoLines);
}

TEST_F(OpenFile, BinaryLongerThanTheCapacityIsStoredPastTheExtent) {
    const std::string bytes = testing::files::RandomBytes(1024, 7);
    const std::string path = file("long.bin", bytes);
    OpenImageFile(image, ImageKind::Eeprom, chipAt(kAtmega16), false, path, log);
    // The extent stays at 512 / 16 = 32 rows although all 1024 bytes are held.
    EXPECT_EQ(image.rowCount(), 32);
    EXPECT_EQ(ByteAt(image, 1023), static_cast<std::uint8_t>(bytes[1023]));
}

TEST_F(OpenFile, BinaryIsStoredUpToTheLargestCapacity) {
    const int largest = LargestCatalogueCapacity();
    EXPECT_EQ(largest, 131072);
    // The 5000 bytes beyond the largest capacity are there to be dropped: storing stops at 131072
    // whatever the file size.
    const std::string bytes = testing::files::RandomBytes(static_cast<std::size_t>(largest) + 5000, 8);
    const std::string path = file("huge.bin", bytes);
    const OpenResult result = OpenImageFile(image, ImageKind::Flash, chipAt(kAtmega128), false, path, log);
    EXPECT_TRUE(result.load.fileRead);
    EXPECT_EQ(result.load.bytesStored, static_cast<std::size_t>(largest));
    // Addresses start at 0, so the first dropped address equals the number of bytes stored.
    EXPECT_EQ(result.load.firstDroppedAddress, std::optional<std::uint64_t>(largest));
    EXPECT_EQ(ByteAt(image, static_cast<std::uint32_t>(largest - 1)),
              static_cast<std::uint8_t>(bytes[largest - 1]));
    EXPECT_EQ(image.cellText(static_cast<std::uint32_t>(largest)), "");
    // Dropped bytes never reach the image, yet the log names them with the same line as bytes
    // stored past a smaller chip.
    EXPECT_EQ(log.lines, std::vector<std::string>{DataPastChipLine(static_cast<std::uint64_t>(largest))});
}

// Data past the selected chip's memory is stored and named in one line by its first address;
// text left past the capacity by an earlier open does not count.
TEST_F(OpenFile, DataPastTheChipIsNamedByItsFirstAddress) {
    PutByte(image, 0x3000, 0x99); // from an earlier open, past ЛМ101's 8192 bytes
    // The records store EE at 0, 22 at 0x4000, 33 at 0x10000 and 44 at 0x12000. The type 02 record
    // sets segment 0x1000, which adds 0x1000 * 16 = 0x10000 to the addresses after it.
    const std::string path =
        file("big.hex", ":0100000011EE\n:01400000229D\n:020000021000EC\n:0100000033CC\n:01200000449B\n");
    const OpenResult result = OpenImageFile(image, ImageKind::Flash, chipAt(kLm101), false, path, log);
    // Counting the old byte at 0x3000 would give 0x3000 here; only addresses stored from this file
    // are considered.
    EXPECT_EQ(result.firstPastChip, std::optional<std::uint64_t>(0x4000));
    EXPECT_EQ(log.lines, std::vector<std::string>{DataPastChipLine(0x4000)});
    // Pins the wording itself once, with the address in hexadecimal; the other checks build the
    // line with the same function as the code under test.
    EXPECT_EQ(DataPastChipLine(0x4000),
              "Файл содержит данные за пределами памяти микросхемы, начиная с адреса: 4000h");
    EXPECT_EQ(image.cellText(0x4000), "22");
    EXPECT_EQ(image.cellText(0x10000), "33");
    EXPECT_FALSE(image.isEmpty());
    // The same file fits ATmega128; the address is measured against the chip of the moment.
    EXPECT_EQ(FirstFileDataPast(image, 131072), std::nullopt);
    // The limit is a size, so an address equal to it is already past: with 0x10000 bytes the last
    // valid address is 0xFFFF.
    EXPECT_EQ(FirstFileDataPast(image, 0x10000), std::optional<std::uint64_t>(0x10000));
    // A size of 0x4001 just takes in the byte at 0x4000, so the answer moves on to 0x10000.
    EXPECT_EQ(FirstFileDataPast(image, 0x4001), std::optional<std::uint64_t>(0x10000));
}

TEST_F(OpenFile, EmptyFileLeavesTheResetImage) {
    for (const char* name : {"empty.hex", "empty.bin"}) {
        const std::string path = file(name, "");
        const OpenResult result = OpenImageFile(image, ImageKind::Flash, chipAt(kLm101), false, path, log);
        // An empty file is no read error: the load is clean, and the missing data is reported
        // through the log and the empty flag.
        EXPECT_TRUE(result.load.clean()) << name;
        EXPECT_EQ(result.load.bytesStored, 0u);
        EXPECT_EQ(image.cellText(0), "00");
        EXPECT_EQ(log.lines, std::vector<std::string>{NoDataLine(path)});
        EXPECT_TRUE(image.isEmpty()); // nothing stored, nothing to write
        EXPECT_EQ(image.emptyReason(), log.lines);
    }
    // A file with nothing but an end record is valid Intel HEX, but it is treated like one of zero
    // length.
    for (const char* name : {"only-end.hex"}) {
        const std::string path = file(name, ":00000001FF\r\n");
        OpenImageFile(image, ImageKind::Flash, chipAt(kLm101), false, path, log);
        EXPECT_TRUE(image.isEmpty()) << name;
        EXPECT_EQ(log.lines, std::vector<std::string>{NoDataLine(path)});
    }
}

TEST_F(OpenFile, UnreadableFileLeavesOneLineNamingIt) {
    const std::string missing = dir.file("missing.bin");
    const std::string folder = dir.file("folder.bin");
    std::filesystem::create_directory(folder);
    // A directory exists under its name but cannot be read as a file, so testing for existence
    // would not tell the two paths from a good one.
    for (const std::string& path : {missing, folder}) {
        RecordingLog pathLog;
        const OpenResult result =
            OpenImageFile(image, ImageKind::Flash, chipAt(kAtmega16), false, path, pathLog);
        EXPECT_FALSE(result.load.fileRead);
        EXPECT_EQ(pathLog.lines, std::vector<std::string>{UnreadableFileLine(path)});
        // The reset has already happened when reading fails, so the image shows the fill.
        EXPECT_EQ(image.cellText(0), "FF");
        EXPECT_EQ(image.fileName(), path);
        EXPECT_TRUE(image.isEmpty());
        EXPECT_EQ(image.emptyReason(), pathLog.lines);
    }
}

// Starts from an image that already holds data, with both empty flags opposite to what a
// successful reload leaves, so the test notices if either is not updated.
class Reload : public OpenFile {
  protected:
    void SetUp() override {
        ResetImage(image, 64, "FF");
        // A marker inside the 64-byte extent: a reload that reset the image would wipe it.
        PutByte(image, 0x30, 0x77);
        other.setEmpty(false);
        image.setEmpty(true);
    }
    MemoryImage other;
};

TEST_F(Reload, LoadsWithoutResetAndMarksTheOtherImageEmpty) {
    image.setFileName(file("prog.hex", ":0100000042BD\n"));
    const ReloadResult result = ReloadForWrite(image, other, 32, ImageKind::Flash, log);
    EXPECT_EQ(result.status, ReloadStatus::Loaded);
    EXPECT_EQ(image.cellText(0), "42");
    EXPECT_EQ(image.cellText(1), "FF");
    // 0x30 is 48, past the capacity of 32 passed to the reload, and its old byte still stays.
    EXPECT_EQ(image.cellText(0x30), "77");
    // The row count follows the capacity argument, 32 / 16 = 2, not the 64 bytes of the earlier
    // reset.
    EXPECT_EQ(image.rowCount(), 2);
    EXPECT_FALSE(image.isEmpty());
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(log.lines, kNoLines);
}

TEST_F(Reload, RecognisesOnlyLowerCaseExtensions) {
    struct Case {
        ImageKind kind;
        const char* name;
        ReloadStatus status;
    };
    // The reload is stricter than the open, which accepts all upper case too: an image opened from
    // p.HEX is not read again here.
    const Case cases[] = {
        {ImageKind::Flash, "p.HEX", ReloadStatus::NotRecognised},
        {ImageKind::Flash, "p.BIN", ReloadStatus::NotRecognised},
        {ImageKind::Flash, "p.eep", ReloadStatus::NotRecognised},
        {ImageKind::Eeprom, "p.EEP", ReloadStatus::NotRecognised},
        {ImageKind::Flash, "p.hex", ReloadStatus::Loaded},
        {ImageKind::Flash, "p.bin", ReloadStatus::Loaded},
        {ImageKind::Eeprom, "p.eep", ReloadStatus::Loaded},
        {ImageKind::Eeprom, "p.hex", ReloadStatus::Loaded},
    };
    for (const Case& c : cases) {
        MemoryImage target;
        ResetImage(target, 64, "FF");
        target.setEmpty(false); // as its open left it
        MemoryImage otherImage;
        otherImage.setEmpty(false);
        target.setFileName(file(c.name, ":0100000042BD\n"));
        RecordingLog caseLog;
        const ReloadResult result = ReloadForWrite(target, otherImage, 64, c.kind, caseLog);
        EXPECT_EQ(result.status, c.status) << c.name;
        if (c.status == ReloadStatus::NotRecognised) {
            EXPECT_EQ(target.cellText(0), "FF") << c.name;
            EXPECT_EQ(target.rowCount(), 127) << c.name;
        }
        // Holds for both outcomes: a load that stored data clears the flag, and an unrecognised
        // name leaves it as it was.
        EXPECT_FALSE(target.isEmpty()) << c.name;
        EXPECT_TRUE(otherImage.isEmpty()) << c.name;
        // Nothing is logged for an unrecognised name either, so a caller learns of it from the
        // status alone.
        EXPECT_EQ(caseLog.lines, kNoLines);
    }
}

// A reload that reads nothing leaves the image as its open left it: an open that stored nothing
// stays empty. A file that now holds no data marks the image empty too.
TEST_F(Reload, ReadsNothingKeepsAnEmptyImageEmpty) {
    image.setFileName(file("FW.Hex", ":0100000042BD\n"));
    image.markEmpty({"why"});
    EXPECT_EQ(ReloadForWrite(image, other, 32, ImageKind::Flash, log).status, ReloadStatus::NotRecognised);
    EXPECT_TRUE(image.isEmpty());
    // The reason given at the open survives, because nothing was read that could replace it.
    EXPECT_EQ(image.emptyReason(), std::vector<std::string>{"why"});

    image.setEmpty(false);
    image.setFileName(file("none.hex", ":00000001FF\n\n"));
    // Loaded means that the file was read, not that it held data, so a caller has to look at
    // isEmpty() as well.
    EXPECT_EQ(ReloadForWrite(image, other, 32, ImageKind::Flash, log).status, ReloadStatus::Loaded);
    EXPECT_TRUE(image.isEmpty());
}

TEST_F(Reload, WithoutFileNameMarksBothImagesEmpty) {
    image.setEmpty(false);
    log.append("earlier line");
    // The fixture never sets a file name, so the reload has no path to read.
    const ReloadResult result = ReloadForWrite(image, other, 8192, ImageKind::Eeprom, log);
    EXPECT_EQ(result.status, ReloadStatus::NoFileName);
    EXPECT_EQ(log.lines, std::vector<std::string>{"HEX-файл не выбран"});
    EXPECT_TRUE(image.isEmpty());
    EXPECT_TRUE(other.isEmpty());
    EXPECT_EQ(image.cellText(0x30), "77");
}

TEST_F(Reload, UnreadableFileMarksTheImageEmptySoNoStaleTextIsWritten) {
    // Clears the flag that SetUp set, so that the check below proves the failed read set it again.
    image.setEmpty(false);
    const std::string path = dir.file("gone.hex");
    image.setFileName(path);
    const ReloadResult result = ReloadForWrite(image, other, 32, ImageKind::Flash, log);
    EXPECT_EQ(result.status, ReloadStatus::Unreadable);
    EXPECT_EQ(log.lines, std::vector<std::string>{UnreadableFileLine(path)});
    EXPECT_TRUE(image.isEmpty());
    EXPECT_TRUE(other.isEmpty());
    // The old byte is still in its cell, so the empty flag is what keeps it from being taken for
    // current data.
    EXPECT_EQ(image.cellText(0x30), "77");
}

} // namespace
} // namespace strizh::images
