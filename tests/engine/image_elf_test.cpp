// ELF firmware as avr-gcc links it: every memory from its own section, checked against the parts
// avr-objcopy takes out of the same file; and files that are no AVR firmware refused whole.
#include "image_test_files.h"
#include "images/ElfChipFit.h"
#include "images/ElfReader.h"
#include "images/ImageFiles.h"
#include "images/IntelHexReader.h"
#include "images/SrecReader.h"
#include "support/Recorders.h"

#include <gtest/gtest.h>

namespace strizh::images {
namespace {

using testing::RecordingLog;
using testing::files::TempDir;

// Ends in a slash so that the tests can append bare file names.
const std::string kFirmware = std::string(STRIZH_TEST_DATA) + "/firmware/";

// Takes the loader as a function pointer so that Intel HEX and S-record files share one path to a
// reference image. A load that is not clean fails the test but still returns the image, so the
// comparison after it runs too.
MemoryImage LoadedBy(LoadResult (*load)(MemoryImage&, const std::string&, int, report::OperatorLog&),
                     const std::string& path) {
    MemoryImage image;
    RecordingLog log;
    EXPECT_TRUE(load(image, path, 131072, log).clean()) << path;
    return image;
}

// Compares the cells' texts, so a cell that was never loaded ("") differs from one holding "FF",
// and gaps must match as well as data. The ASSERT stops at the first difference instead of
// reporting thousands; it leaves only this helper, and the calling test goes on.
void ExpectSameCells(const MemoryImage& actual, const MemoryImage& expected, std::uint32_t size) {
    for (std::uint32_t address = 0; address < size; ++address) {
        ASSERT_EQ(actual.cellText(address), expected.cellText(address)) << "at " << address;
    }
}

// Loads one part into a fresh image, so nothing from another part can hide a missing byte. A good
// file must also leave the log empty. Pass result only where the load's counts matter; null skips
// the copy.
MemoryImage ElfPartOf(const std::string& path, ElfPart part, LoadResult* result = nullptr) {
    MemoryImage image;
    RecordingLog log;
    const LoadResult loaded = LoadElf(image, path, 131072, part, log);
    EXPECT_TRUE(loaded.clean()) << path;
    EXPECT_TRUE(log.lines.empty()) << path;
    if (result != nullptr) {
        *result = loaded;
    }
    return image;
}

TEST(ElfReader, Atmega16FileGivesEveryMemoryAsTheToolchainPlacedIt) {
    const std::string elf = kFirmware + "whole-chip-atmega16.elf";
    const ElfRead read = ReadElfFile(elf);
    // Stops the test here on a refusal, because the lines below dereference firmware.
    ASSERT_TRUE(read.firmware) << read.reason;
    EXPECT_EQ(read.firmware->fuses, (std::vector<std::uint8_t>{0xFF, 0xD9}));
    EXPECT_EQ(read.firmware->lock, 0xFC);
    EXPECT_EQ(read.firmware->signature, (std::array<std::uint8_t, 3>{0x1E, 0x94, 0x03}));
    // Two loadable segments below the data space: .text, and .data's initial values after it.
    ASSERT_EQ(read.firmware->flash.size(), 2u);
    // The second segment follows the first without a gap: if .text starts at 0 and holds N bytes,
    // .data's initial values start at address N.
    EXPECT_EQ(read.firmware->flash[1].address, read.firmware->flash[0].bytes.size());

    LoadResult flashLoad;
    // 16384 cells are the 16 KiB flash of the ATmega16.
    ExpectSameCells(ElfPartOf(elf, ElfPart::Flash, &flashLoad),
                    LoadedBy(LoadIntelHex, kFirmware + "whole-chip-atmega16.hex"), 16384);
    // Both segments count as stored: all of .text plus the 8 bytes of .data's initial values.
    EXPECT_EQ(flashLoad.bytesStored, read.firmware->flash[0].bytes.size() + 8);
    // The .eep file is Intel HEX despite its extension, and 512 bytes is the ATmega16's whole
    // EEPROM.
    ExpectSameCells(ElfPartOf(elf, ElfPart::Eeprom),
                    LoadedBy(LoadIntelHex, kFirmware + "whole-chip-atmega16.eep"), 512);
}

TEST(ElfReader, Atmega128FileHasThreeFuseBytesAndItsSignatureReversed) {
    const std::string elf = kFirmware + "whole-chip-atmega128.elf";
    const ElfRead read = ReadElfFile(elf);
    ASSERT_TRUE(read.firmware) << read.reason;
    EXPECT_EQ(read.firmware->fuses, (std::vector<std::uint8_t>{0xFF, 0xC9, 0xFF}));
    EXPECT_EQ(read.firmware->lock, 0xFC);
    // The file holds 02 97 1E.
    EXPECT_EQ(read.firmware->signature, (std::array<std::uint8_t, 3>{0x1E, 0x97, 0x02}));
    // 131072 cells cover the whole 128 KiB flash, so addresses past 64 KiB are compared too.
    ExpectSameCells(ElfPartOf(elf, ElfPart::Flash),
                    LoadedBy(LoadSrec, kFirmware + "whole-chip-atmega128.srec"), 131072);
}

TEST(ElfReader, FilesThatAreNoAvrFirmwareAreRefusedWhole) {
    TempDir dir;
    const std::string good = testing::files::ReadFile(kFirmware + "whole-chip-atmega16.elf");
    // Each variant needs its own name: all of them are written while the table below is built,
    // before the first is read, so a repeated name would overwrite an earlier case.
    const auto variant = [&](const std::string& name, std::string bytes) {
        testing::files::WriteFile(dir.file(name), bytes);
        return dir.file(name);
    };
    std::string arm = good;
    // Changing the low byte is enough: AVR is machine 83, so the high byte at offset 19 is already
    // 0 and the field reads 40.
    arm[18] = 40; // e_machine, little-endian
    std::string wide = good;
    // The machine field sits at the same offset in both classes, so the file still reads as AVR
    // and must be refused for its width.
    wide[4] = 2; // ELFCLASS64
    // The machine is judged before the width: /bin/true, expected here to be an x86-64 program, is
    // refused for its machine although it is 64-bit as well. The cuts step through the format: 3
    // bytes are less than the 4-byte magic, so the file is no ELF at all; from 4 bytes on it is a
    // damaged one. 15 is one short of the 16-byte identification, 40 falls inside the 52-byte
    // header, and the later cuts lie past it.
    const struct {
        std::string path;
        std::string reason;
    } cases[] = {
        {"/bin/true", "файл собран для x86-64 (машина 62), а не для AVR"},
        {variant("arm.elf", arm), "файл собран для ARM (машина 40), а не для AVR"},
        {variant("wide.elf", wide), "файл AVR должен быть 32-разрядным ELF"},
        {variant("text.elf", "firmware"), "это не ELF-файл"},
        {variant("three.elf", good.substr(0, 3)), "это не ELF-файл"},
        {variant("magic.elf", good.substr(0, 4)), "файл обрезан или повреждён"},
        {variant("ident.elf", good.substr(0, 15)), "файл обрезан или повреждён"},
        {variant("header.elf", good.substr(0, 40)), "файл обрезан или повреждён"},
        {variant("headers.elf", good.substr(0, 200)), "файл обрезан или повреждён"},
        {variant("data.elf", good.substr(0, 0x200)), "файл обрезан или повреждён"},
        {variant("tail.elf", good.substr(0, good.size() - 5)), "файл обрезан или повреждён"},
    };
    for (const auto& refused : cases) {
        const ElfRead read = ReadElfFile(refused.path);
        // The file itself was readable; the refusal is about its content, so fileRead stays true
        // while firmware is empty.
        EXPECT_TRUE(read.fileRead) << refused.path;
        EXPECT_FALSE(read.firmware) << refused.path;
        EXPECT_EQ(read.reason, refused.reason) << refused.path;

        // The open leaves the reset image, and one line naming the file and why.
        MemoryImage image;
        RecordingLog log;
        // Repeats the refusal through the open that the format is passed to. The image starts
        // without cells, so the "FF" expected at 0 shows that it was reset even though nothing was
        // loaded.
        const OpenResult opened = OpenImageFileAs(image, ImageKind::Flash, chips::chipAt(1), false,
                                                  refused.path, ImageFileFormat::Elf, log);
        EXPECT_EQ(opened.load.refusal, refused.reason);
        EXPECT_EQ(opened.load.bytesStored, 0u);
        EXPECT_EQ(log.lines, std::vector<std::string>{ElfRefusedLine(refused.path, refused.reason)});
        EXPECT_EQ(image.cellText(0), "FF");
        // The Atmega16's flash ends at 16383, so the reset image has no cell here.
        EXPECT_EQ(image.cellText(16384), "");
    }
}

// The chip a file was built for: avr-gcc's device note, kept by avr-strip, and the architecture of
// e_flags without the relaxation bit; files linked without start files or for a bare architecture
// have no note.
TEST(ElfReader, FilesNameTheirDeviceAndArchitecture) {
    const struct {
        std::string file;
        ElfTarget target;
    } cases[] = {
        {"whole-chip-atmega16.elf", {"atmega16", 5}},
        {"whole-chip-atmega128.elf", {"atmega128", 51}},
        {"no-signature-atmega8535.elf", {"atmega8535", 4}},
        {"no-signature-atmega16-relax.elf", {"atmega16", 5}},
        {"no-note-avr4.elf", {"", 4}},
        {"no-note-avr5.elf", {"", 5}},
    };
    for (const auto& c : cases) {
        const ElfRead read = ReadElfFile(kFirmware + c.file);
        ASSERT_TRUE(read.firmware) << c.file << ": " << read.reason;
        EXPECT_EQ(read.firmware->target, c.target) << c.file;
        EXPECT_FALSE(read.firmware->flash.empty()) << c.file;
    }
    // A note whose name offset points past its strings names nothing.
    std::string note = testing::files::ReadFile(kFirmware + "no-signature-atmega8535.elf");
    // The explicit length keeps the terminating NUL in the search; a plain "AVR" literal would
    // also match longer words.
    const std::size_t at = note.find(std::string_view("AVR\0", 4));
    ASSERT_NE(at, std::string::npos);
    // The note starts 12 bytes before its name, after three 4-byte fields: name size, descriptor
    // size and type.
    EXPECT_EQ(DeviceFromNote(note.substr(at - 12, 64)), "atmega8535");
    // Skips the 4-byte name and changes byte 28 of the descriptor, the low byte of the name
    // offset. 0x40 is 64, the full length of the piece passed on, so the offset cannot land inside
    // it.
    note[at + 4 + 28] = 0x40;
    EXPECT_EQ(DeviceFromNote(note.substr(at - 12, 64)), "");
}

// Which chips take which files: by the device the note names, else by the architecture; ЛМ101 and
// ЛМ102 by architecture alone, naming the device; the 8051-compatible chips take none.
TEST(ElfChipFit, EachChipTakesFilesOfItsOwnDeviceOrArchitecture) {
    // Shared start of the refusals for AVR chips; the 8051-compatible ones have their own wording.
    const std::string other = "ELF-файл собран для другой микросхемы: ";
    const struct {
        ElfTarget target;
        // Index for chips::chipAt. A named device outweighs the architecture: atmega32 and
        // Atmega16 (1) are both avr5, yet the file is refused, while an avr5 file naming no device
        // fits. The "a" variants, such as atmega16a, count as the same device.
        int chip;
        bool fits;
        // Empty when the file fits and needs no remark. Chips 0 and 4 match by architecture alone,
        // so even a fitting file gets a line saying what it was built for.
        std::string line;
    } cases[] = {
        {{"atmega8535", 4}, 0, true, "ELF-файл собран для atmega8535 (avr4)"},
        {{"atmega8535", 4}, 1, false, other + "atmega8535 (avr4), а выбрана Atmega16 (avr5)"},
        {{"atmega8535", 4}, 2, true, ""},
        {{"atmega8535", 4}, 3, false, other + "atmega8535 (avr4), а выбрана Atmega128 (avr51)"},
        {{"atmega8535", 4}, 4, false, other + "atmega8535 (avr4), а выбрана ЛМ102 (avr51)"},
        {{"atmega8535", 4},
         5,
         false,
         "ELF-файл собран для AVR: atmega8535 (avr4), а выбрана микросхема ЛМ201, совместимая с 8051"},
        {{"atmega8535", 4},
         6,
         false,
         "ELF-файл собран для AVR: atmega8535 (avr4), а выбрана микросхема ЛМ202, совместимая с 8051"},
        {{"atmega16", 5}, 0, false, other + "atmega16 (avr5), а выбрана ЛМ101 (avr4)"},
        {{"atmega16", 5}, 1, true, ""},
        {{"atmega16a", 5}, 1, true, ""},
        {{"atmega32", 5}, 1, false, other + "atmega32 (avr5), а выбрана Atmega16 (avr5)"},
        {{"atmega128", 51}, 1, false, other + "atmega128 (avr51), а выбрана Atmega16 (avr5)"},
        {{"atmega128a", 51}, 3, true, ""},
        {{"atmega1281", 51}, 4, true, "ELF-файл собран для atmega1281 (avr51)"},
        {{"", 4}, 0, true, "ELF-файл собран для архитектуры avr4 (устройство в файле не указано)"},
        {{"", 4},
         1,
         false,
         other + "архитектуры avr4 (устройство в файле не указано), а выбрана Atmega16 (avr5)"},
        {{"", 4}, 2, true, ""},
        {{"", 5}, 1, true, ""},
        {{"", 51}, 3, true, ""},
        {{"", 103},
         3,
         false,
         other + "архитектуры avrxmega3 (устройство в файле не указано), а выбрана Atmega128 (avr51)"},
    };
    for (const auto& c : cases) {
        const ElfChipFit fit = FitElfToChip(c.target, chips::chipAt(c.chip));
        EXPECT_EQ(fit.fits, c.fits) << c.target.device << " " << c.chip;
        EXPECT_EQ(fit.line, c.line) << c.target.device << " " << c.chip;
    }
}

TEST(ElfReader, OpensTakeTheirOwnPartAndKnowElfByExtensionOrContent) {
    TempDir dir;
    const std::string elf = kFirmware + "whole-chip-atmega16.elf";
    // The .img extension says nothing about the format, so only the content can identify this
    // copy.
    const std::string renamed = dir.file("firmware.img");
    testing::files::WriteFile(renamed, testing::files::ReadFile(elf));
    EXPECT_EQ(OpenFormat(ImageKind::Flash, elf), ImageFileFormat::Elf);
    // Nothing creates this file: the extension alone decides, in either letter case.
    EXPECT_EQ(OpenFormat(ImageKind::Eeprom, "FW.ELF"), ImageFileFormat::Elf);
    EXPECT_EQ(OpenFormat(ImageKind::Flash, renamed), ImageFileFormat::None);
    EXPECT_EQ(ContentFormat(ImageKind::Flash, renamed), ImageFileFormat::Elf);
    EXPECT_EQ(ContentFormat(ImageKind::Flash, kFirmware + "atmega16.hex"), ImageFileFormat::IntelHex);

    MemoryImage eeprom;
    RecordingLog log;
    // No format or part is passed: the extension selects ELF, and the image kind selects the
    // EEPROM part.
    const OpenResult opened = OpenImageFile(eeprom, ImageKind::Eeprom, chips::chipAt(1), false, elf, log);
    EXPECT_TRUE(opened.load.clean());
    // 24 bytes fill addresses 0 to 23, so 23 is the last cell with file data.
    EXPECT_EQ(opened.load.bytesStored, 24u);
    EXPECT_EQ(eeprom.cellText(0), "C0");
    EXPECT_EQ(eeprom.cellText(23), "C0");
    EXPECT_EQ(eeprom.cellText(24), "FF"); // the reset fill past the file's data
    EXPECT_EQ(eeprom.fileName(), elf);
}

} // namespace
} // namespace strizh::images
