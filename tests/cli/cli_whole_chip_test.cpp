// A whole chip from one ELF file (--program), the signature check before anything is written
// (--expect-signature, the file's .signature, --force), and the ELF and S-record files of every
// file option.
#include "CliHarness.h"
#include "images/ElfReader.h"
#include "images/IntelHexReader.h"
#include "images/SrecReader.h"
#include "images/SrecWriter.h"
#include "sim/SimChip.h"

namespace strizh::clitest {
namespace {

using sim::ConfigByte;

// The trailing slash lets every test append a bare file name.
const std::string kFirmware = std::string(STRIZH_TEST_DATA) + "/firmware/";

using LoadFn = images::LoadResult (*)(images::MemoryImage&, const std::string&, int, report::OperatorLog&);

// The loaders need a log to write to; this one drops everything, so FileOverErased reports trouble
// only through its own expectation on the load result.
class NoLog final : public report::OperatorLog {
  public:
    void clear() override {}
    void append(std::string_view) override {}
    void setColour(report::LogColour) override {}
};

// A chip's memory after an erase and a write of the file: the file's bytes over 0xFF.
std::vector<std::uint8_t> FileOverErased(LoadFn load, const std::string& path, int size) {
    images::MemoryImage image;
    NoLog log;
    // A failed load is reported but does not end the helper: the test goes on and compares the
    // chip with whatever was loaded, over 0xFF. The path in the message tells which file it was.
    EXPECT_TRUE(load(image, path, size, log).clean()) << path;
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size), 0xFF);
    for (int address = 0; address < size; ++address) {
        // An empty cell text marks an address the file gave no byte for. Such an address keeps the
        // 0xFF of an erased cell, so gaps and the space after the last byte are compared as well.
        if (!image.cellText(static_cast<std::uint32_t>(address)).empty()) {
            bytes[static_cast<std::size_t>(address)] = image.byteAt(static_cast<std::uint32_t>(address));
        }
    }
    return bytes;
}

// The first two bytes of every command packet sent, in order.
std::vector<std::uint16_t> Commands(const sim::VirtualBus& bus) {
    std::vector<std::uint16_t> commands;
    for (const sim::TranscriptEntry& entry : bus.transcript()) {
        // Other USB calls are skipped, and so are writes shorter than two bytes, which makes
        // reading bytes[1] below valid. The order of the transcript is kept, because the tests
        // compare positions in this list.
        if (entry.call == sim::UsbCall::BulkWrite && entry.bytes.size() >= 2) {
            // The first byte becomes the high half: a packet that starts AC 80 is listed as
            // 0xAC80, the value of kChipErase.
            commands.push_back(static_cast<std::uint16_t>(entry.bytes[0] << 8 | entry.bytes[1]));
        }
    }
    return commands;
}

constexpr std::uint16_t kReadSignature = 0x3000;
constexpr std::uint16_t kChipErase = 0xAC80;

// Nothing that changes a chip: no erase, page, EEPROM, configuration or lock write.
bool WritesAnything(const std::vector<std::uint16_t>& commands) {
    // The answer is true at the first command that changes a chip, so the tests of a refusal
    // expect false. An empty list gives false too.
    for (const std::uint16_t command : commands) {
        const std::uint8_t first = command >> 8;
        const std::uint8_t second = command & 0xFF;
        // In AVR serial programming 0xAC53 only enables programming, so it is let through, while
        // every other 0xAC command counts as a change: 0xAC80 splits into 0xAC and 0x80 and gives
        // true. 0x3000 matches nothing and gives false.
        if ((first == 0xAC && second != 0x53) || first == 0x4C || first == 0xC0 || first == 0xC1 ||
            first == 0x40 || first == 0x48) {
            return true;
        }
    }
    return false;
}

// Gives the position of the first match, or commands.size() when the command was never sent. A
// missing command therefore sorts after every command that was found, and a test that needs it to
// be there must also compare the result with the size.
std::size_t IndexOf(const std::vector<std::uint16_t>& commands, std::uint16_t command) {
    return static_cast<std::size_t>(std::find(commands.begin(), commands.end(), command) - commands.begin());
}

// What one ELF file should leave in a chip. The expected Flash comes from a second file in another
// format, read by flashFile, so the ELF reader is not checked against itself. The last three
// fields are the expected configuration bytes.
struct WholeChipCase {
    int chipIndex;
    std::string chipName;
    std::string elf;
    LoadFn flashFile;
    std::string flashPath;
    std::uint8_t low, high, extended;
};

// Programs a whole chip in one run and checks it three ways: the memories of the simulated chip,
// the order of the commands on the bus, and the lines told to the operator.
TEST(CliWholeChip, ProgramLeavesEveryMemoryAsTheElfSays) {
    const WholeChipCase cases[] = {
        {1, "atmega16", "whole-chip-atmega16.elf", images::LoadIntelHex, "whole-chip-atmega16.hex", 0xFF,
         0xD9, 0xFF},
        {3, "atmega128", "whole-chip-atmega128.elf", images::LoadSrec, "whole-chip-atmega128.srec", 0xFF,
         0xC9, 0xFF},
    };
    for (const WholeChipCase& c : cases) {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(c.chipIndex);
        chip.flash()[0] = 0x00; // something for the erase to undo
        const int code =
            cli.run({"--chip", c.chipName, "--target", "socket", "--program", kFirmware + c.elf});
        // An assertion rather than an expectation: after a failed run the checks below would only
        // repeat the failure. It ends the whole test, so a failure on the first chip leaves the
        // second one untried.
        ASSERT_EQ(code, cli::kExitOk) << c.chipName << cli.err.str();

        // The size is taken from the simulated chip, so the comparison covers its whole Flash,
        // including the erased part the file does not reach.
        const int flashBytes = static_cast<int>(chip.flash().size());
        EXPECT_EQ(Bytes(chip.flash()), FileOverErased(c.flashFile, kFirmware + c.flashPath, flashBytes))
            << c.elf;
        // The file fills only the first 24 bytes; the rest of the EEPROM has to read as erased.
        std::vector<std::uint8_t> eeprom(chip.eeprom().size(), 0xFF);
        const std::uint8_t settings[] = {0xC0, 0xFF, 0xEE, 0x01, 0x02, 0x03, 'W',  'H',
                                         'O',  'L',  'E',  0x00, 0x10, 0x20, 0x30, 0x40,
                                         0x50, 0x60, 0x70, 0x80, 0x90, 0xA0, 0xB0, 0xC0};
        std::copy(std::begin(settings), std::end(settings), eeprom.begin());
        EXPECT_EQ(Bytes(chip.eeprom()), eeprom) << c.elf;
        EXPECT_EQ(chip.configByte(ConfigByte::Low), c.low) << c.elf;
        EXPECT_EQ(chip.configByte(ConfigByte::High), c.high) << c.elf;
        EXPECT_EQ(chip.configByte(ConfigByte::Extended), c.extended) << c.elf;
        EXPECT_EQ(chip.lockByte(), 0xFC) << c.elf;

        // The signature is read before the erase; the lock is written last.
        const std::vector<std::uint16_t> commands = Commands(cli.bus);
        EXPECT_LT(IndexOf(commands, kReadSignature), IndexOf(commands, kChipErase)) << c.elf;
        const std::size_t lockWrite = IndexOf(commands, 0xACE0);
        EXPECT_LT(IndexOf(commands, 0xACA0), lockWrite) << c.elf;
        // IndexOf compares both bytes, but here the second byte may be anything, so the search
        // goes by the first byte alone.
        const auto eepromWrite = std::find_if(commands.begin(), commands.end(), [](std::uint16_t command) {
            return (command >> 8) == 0xC0 || (command >> 8) == 0xC1;
        });
        // If no EEPROM write was sent, the left side is commands.size(), which is never below
        // lockWrite, and the check fails.
        EXPECT_LT(static_cast<std::size_t>(eepromWrite - commands.begin()), lockWrite) << c.elf;
        // Without this line a lock write that was never sent would pass the two order checks
        // above, because its index would then be commands.size().
        EXPECT_LT(lockWrite, commands.size()) << c.elf;

        const std::vector<std::string> lines = cli.errLines();
        // Matches a whole line, not a part of one, and gives the number of lines when there is no
        // match. A missing line on the left of a comparison thus makes it fail.
        const auto at = [&](std::string_view text) {
            return std::find(lines.begin(), lines.end(), text) - lines.begin();
        };
        // Each step with its usual lines, and the decoded fuses before the configuration write.
        EXPECT_LT(at("Сигнатура микросхемы " + std::string(c.chipIndex == 1 ? "1E 94 03" : "1E 97 02") +
                     " совпадает с ожидаемой"),
                  at("Стирание..."))
            << c.elf;
        // The decoded bytes are checked by their distance from this heading, so adding or removing
        // a decoded line shifts the offsets below. If the heading is missing, lines.at() throws
        // instead of reading past the end.
        const auto fuses = at("Конфигурационные байты из файла:");
        EXPECT_EQ(lines.at(fuses + 1), "Младший байт: 0xFF");
        EXPECT_EQ(lines.at(fuses + 2), "Внешний кварцевый резонатор: 3.0 - 8.0 МГц");
        EXPECT_EQ(lines.at(fuses + 3), "Задержка после сброса 65 мс. Задержка по пробуждении - 16К СК");
        EXPECT_EQ(lines.at(fuses + 6), "Старший байт: 0x" + std::string(c.high == 0xD9 ? "D9" : "C9"));
        // 0xD9 and 0xC9 differ only in bit 4, which is set in the first and clear in the second. A
        // clear configuration bit means programmed, hence the two wordings.
        EXPECT_EQ(lines.at(fuses + 9),
                  c.high == 0xD9 ? "CKOPT: не запрограммирован" : "CKOPT: запрограммирован");
        // Only the atmega128 run lists an extended byte. For atmega16 the decoded list ends with
        // the high byte, and the next line already belongs to the programming.
        EXPECT_EQ(lines.at(fuses + 13), c.chipIndex == 3 ? "Расширенный байт: 0xFF" : "Программирование...");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), "Совпадение"), 4)
            << c.elf; // Flash, EEPROM, config, lock
    }
}

// Each case meets a chip with signature 1E 94 03 and expects another one. The text in brackets in
// the message names where the expectation came from: the path of the ELF file or the option. In
// the last case the file does fit the chip, and the option still wins over it.
TEST(CliWholeChip, AChipOtherThanTheFileSaysIsLeftUntouched) {
    const struct {
        std::string name;
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {"the ELF's signature",
         {"--program", kFirmware + "whole-chip-atmega8535.elf"},
         "Сигнатура микросхемы 1E 94 03 не совпадает с ожидаемой 1E 93 08 (" + kFirmware +
             "whole-chip-atmega8535.elf); ничего не записано"},
        {"the option",
         {"--expect-signature", "0x1E9702", "--erase", "--write-flash", kFirmware + "atmega16.hex"},
         "Сигнатура микросхемы 1E 94 03 не совпадает с ожидаемой 1E 97 02 (--expect-signature); ничего не "
         "записано"},
        {"the signature of an ELF file a write takes",
         {"--write-flash", kFirmware + "whole-chip-atmega8535.elf"},
         "Сигнатура микросхемы 1E 94 03 не совпадает с ожидаемой 1E 93 08 (" + kFirmware +
             "whole-chip-atmega8535.elf); ничего не записано"},
        {"the option over the file's",
         {"--program", kFirmware + "whole-chip-atmega16.elf", "--expect-signature", "1e 93 08"},
         "Сигнатура микросхемы 1E 94 03 не совпадает с ожидаемой 1E 93 08 (--expect-signature); ничего не "
         "записано"},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(1);
        // Every case also passes --keep-going, and a mismatch still has to keep the erase and all
        // writes from being sent.
        std::vector<std::string> arguments = {"--chip", "atmega16", "--target", "socket", "--keep-going"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(cli.run(arguments), cli::kExitFailed) << c.name;
        EXPECT_TRUE(cli.errHas(c.line)) << c.name << "\n" << cli.err.str();
        // The chip is blank from the start, so an erase would leave no trace in its memory. Only
        // the list of commands can show that none was sent.
        EXPECT_FALSE(WritesAnything(Commands(cli.bus))) << c.name;
        EXPECT_EQ(Bytes(chip.flash()), std::vector<std::uint8_t>(16384, 0xFF)) << c.name;
    }
}

// A file without .signature names its chip by avr-gcc's device note or its architecture: a file for
// another chip is refused before the adapter is touched, naming both chips.
TEST(CliWholeChip, AFileWithoutSignatureForAnotherChipIsRefusedBeforeAnythingIsWritten) {
    const std::string other = "ELF-файл собран для другой микросхемы: ";
    // Every case has to begin with --chip and the chip's name, because the loop below picks the
    // simulated chip from arguments[1]. Together they cover a device named in the file, a file
    // with only an architecture, and an AVR file for a chip compatible with 8051, which gets a
    // wording of its own.
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"--chip", "atmega16", "--program", kFirmware + "no-signature-atmega8535.elf"},
         "--program: файл " + kFirmware + "no-signature-atmega8535.elf: " + other +
             "atmega8535 (avr4), а выбрана Atmega16 (avr5); ничего не записано"},
        // No fuses to give it away: refused by its device alone.
        {{"--chip", "atmega16", "--program", kFirmware + "no-signature-atmega128.elf"},
         other + "atmega128 (avr51), а выбрана Atmega16 (avr5); ничего не записано"},
        {{"--chip", "atmega16", "--erase", "--write-flash", kFirmware + "no-note-avr4.elf"},
         "файл " + kFirmware + "no-note-avr4.elf: " + other +
             "архитектуры avr4 (устройство в файле не указано), а выбрана Atmega16 (avr5); ничего не "
             "записано"},
        {{"--chip", "lm101", "--write-flash", kFirmware + "no-note-avr5.elf"},
         other + "архитектуры avr5 (устройство в файле не указано), а выбрана ЛМ101 (avr4)"},
        {{"--chip", "lm201", "--write-flash", kFirmware + "no-signature-atmega8535.elf"},
         "ELF-файл собран для AVR: atmega8535 (avr4), а выбрана микросхема ЛМ201, совместимая с 8051"},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        // Any name other than atmega16 and lm101 gets chip 5, which suits lm201, the only other
        // name used here. A case with a further chip needs its own branch.
        cli.adapter->insertChip(c.arguments[1] == "atmega16" ? 1 : c.arguments[1] == "lm101" ? 0 : 5);
        // The files alone settle this refusal, so it ends as a usage error. A signature mismatch,
        // found only by asking the chip, ends with kExitFailed instead.
        EXPECT_EQ(cli.run(c.arguments), cli::kExitUsage) << c.line;
        EXPECT_TRUE(cli.errHas(c.line)) << c.line << "\n" << cli.err.str();
        // Stricter than WritesAnything: not a single USB call may be made, not even one that only
        // reads.
        EXPECT_TRUE(cli.bus.calls().empty()) << c.line;
    }
}

// The counterpart of the refusals above. A file is taken when its device or architecture fits the
// chosen chip, and also when lm101 or lm102 is given a file built for atmega8535 or atmega128;
// then the log names the file's device.
TEST(CliWholeChip, FilesOfTheChipsOwnDeviceOrArchitectureAreWritten) {
    const struct {
        int chipIndex;
        std::string chip;
        std::string file;
        std::string line; // what the log says of the file's device, if anything
    } cases[] = {
        {1, "atmega16", "no-signature-atmega16-relax.elf", ""},
        {1, "atmega16", "no-note-avr5.elf", ""},
        {2, "atmega8535", "no-note-avr4.elf", ""},
        {0, "lm101", "no-signature-atmega8535.elf", "ELF-файл собран для atmega8535 (avr4)"},
        {4, "lm102", "no-signature-atmega128.elf", "ELF-файл собран для atmega128 (avr51)"},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(c.chipIndex);
        const std::string path = kFirmware + c.file;
        EXPECT_EQ(cli.run({"--chip", c.chip, "--write-flash", path, "--verify-flash"}), cli::kExitOk)
            << c.file << "\n"
            << cli.err.str();
        // An empty line in the table means that nothing is asked of the log; it does not check
        // that the log is silent.
        EXPECT_TRUE(c.line.empty() || cli.errHas(c.line)) << c.file << "\n" << cli.err.str();
        // Compares cell 0 with the first byte of the first Flash piece in the file, so a file
        // added to the table must have that piece start at address 0.
        EXPECT_EQ(chip.flash()[0], images::ReadElfFile(path).firmware->flash[0].bytes[0]) << c.file;
    }
}

// Takes the file that the refusal test turns away for the same chip. With --force the run
// succeeds, but the mismatch is still told, now ending in the words about going on rather than
// about nothing written.
TEST(CliWholeChip, ForceWritesAFileForAnotherChipAndSaysSo) {
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(1);
    const std::string path = kFirmware + "no-signature-atmega8535.elf";
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--force", "--program", path}), cli::kExitOk) << cli.err.str();
    EXPECT_TRUE(
        cli.errHas("файл " + path +
                   ": ELF-файл собран для другой микросхемы: atmega8535 (avr4), а выбрана Atmega16 (avr5); "
                   "продолжение по --force"))
        << cli.err.str();
    EXPECT_EQ(chip.flash()[0], images::ReadElfFile(path).firmware->flash[0].bytes[0]);
}

TEST(CliWholeChip, AChipThatDoesNotAnswerIsLeftAloneAndForceGoesOn) {
    {
        // Each half has its own harness, so the log and the transcript checked in one hold nothing
        // from the other.
        CliHarness cli; // an empty socket
        EXPECT_EQ(cli.run({"--chip", "atmega16", "--target", "socket", "--program",
                           kFirmware + "whole-chip-atmega16.elf"}),
                  cli::kExitFailed);
        EXPECT_TRUE(cli.errHas("Микросхема не ответила на чтение сигнатуры; ожидалась сигнатура 1E 94 03"));
        EXPECT_FALSE(WritesAnything(Commands(cli.bus)));
    }
    {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(1);
        EXPECT_EQ(cli.run({"--chip", "atmega16", "--target", "socket", "--force", "--program",
                           kFirmware + "whole-chip-atmega8535.elf"}),
                  cli::kExitOk)
            << cli.err.str();
        EXPECT_TRUE(cli.errHas("не совпадает с ожидаемой 1E 93 08"));
        EXPECT_TRUE(cli.errHas("продолжение по --force"));
        // The lock is written last, so its value shows that the forced run went through to the end
        // and did not stop after the first memory.
        EXPECT_EQ(chip.lockByte(), 0xFC);
    }
}

TEST(CliWholeChip, ProgramRunsOnEveryChipOfTheLine) {
    CliHarness cli;
    std::vector<std::vector<std::uint8_t>> done;
    int fresh = 2;
    // The sleep hook plays the operator. With a chip in the socket, that chip is taken as done:
    // its Flash is recorded and it is removed. With an empty socket the next chip goes in, up to
    // two. Since the socket starts empty, the calls go insert, record and remove, insert.
    cli.onSleep = [&] {
        if (cli.adapter->hasChip()) {
            done.push_back(Bytes(cli.adapter->chip().flash()));
            EXPECT_EQ(cli.adapter->chip().lockByte(), 0xFC);
            cli.adapter->removeChip();
        } else if (fresh-- > 0) {
            cli.adapter->insertChip(1);
        }
    };
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--target", "socket", "--repeat", "--count", "2", "--program",
                       kFirmware + "whole-chip-atmega16.elf"}),
              cli::kExitOk)
        << cli.err.str();
    // The run ends with the second chip still in the socket, so the hook never records it, and it
    // is added here.
    done.push_back(Bytes(cli.adapter->chip().flash()));
    // The checks below index done[0] and done[1], so the test must stop here if the number is
    // wrong.
    ASSERT_EQ(done.size(), 2u);
    const std::vector<std::uint8_t> expected =
        FileOverErased(images::LoadIntelHex, kFirmware + "whole-chip-atmega16.hex", 16384);
    EXPECT_EQ(done[0], expected);
    EXPECT_EQ(done[1], expected);
}

TEST(CliWholeChip, FilesThatCannotBeUsedEndWithUsage) {
    TempDir dir;
    // The bytes 06 00 00 01 02 03 add up to 0C, whose complement is F3. The record ends in F4, so
    // its checksum is off by one.
    WriteText(dir.file("bad-sum.s19"), "S1060000010203F4\r\nS9030000FC\r\n");
    // Here every checksum is right: 03 + 00 + 02 is 05, complement FA. Only the count in the S5
    // record is wrong, 2 against a single data record, so the count has to be the reason given.
    WriteText(dir.file("bad-count.s19"), "S1060000010203F3\r\nS5030002FA\r\nS9030000FC\r\n");
    // The program's load address moved to the first address past ATmega16's Flash (p_paddr of
    // the first program header).
    std::string beyond = ReadText(kFirmware + "whole-chip-atmega16.elf");
    // A 32-bit ELF header takes 52 bytes and p_paddr lies 12 bytes into a program header, hence
    // offset 64. The field is little-endian, so 00 40 reads as 4000h, which is 16384, one past the
    // last Flash address.
    beyond[64] = 0x00;
    beyond[65] = 0x40;
    WriteText(dir.file("beyond.elf"), beyond);
    // The /bin/true cases use the program of the machine that runs the test, so they expect it to
    // be an x86-64 ELF file.
    const struct {
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {{"--write-flash", "/bin/true"},
         "файл /bin/true не загружен: файл собран для x86-64 (машина 62), а не для AVR"},
        {{"--program", "/bin/true"},
         "--program: ELF-файл \"/bin/true\" не загружен: файл собран для x86-64 (машина 62), а не для AVR"},
        {{"--program", kFirmware + "atmega16.hex"}, "--program программирует микросхему из ELF-файла"},
        {{"--write-flash", dir.file("bad-sum.s19")},
         "Ошибка в строке 1 файла S-записей: неверная контрольная сумма"},
        {{"--write-flash", dir.file("bad-count.s19")},
         "Ошибка в строке 2 файла S-записей: число записей 2 не совпадает с числом записей данных 1"},
        // Its three fuse bytes would not fit either, but the file's own word on its chip is the reason.
        {{"--program", kFirmware + "whole-chip-atmega128.elf"},
         "--program: файл " + kFirmware +
             "whole-chip-atmega128.elf: ELF-файл собран для другой микросхемы: atmega128 (avr51), а выбрана "
             "Atmega16 (avr5)"},
        {{"--expect-signature", "1E94", "--erase"}, "--expect-signature ждёт три байта сигнатуры"},
        {{"--program", dir.file("beyond.elf")},
         "не помещается в память микросхемы Atmega16 (16384 байта): данные по адресу 4000h"},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        cli.adapter->insertChip(1);
        std::vector<std::string> arguments = {"--chip", "atmega16"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << c.line;
        EXPECT_TRUE(cli.errHas(c.line)) << c.line << "\n" << cli.err.str();
        EXPECT_FALSE(WritesAnything(Commands(cli.bus))) << c.line;
    }
}

// One run mixes the formats: Flash from S-records, EEPROM from an ELF file, and both read back
// into files. It relies on the options working on one chip in a row, so the files at the end hold
// what was just written.
TEST(CliWholeChip, EveryFileOptionTakesElfAndSrecords) {
    TempDir dir;
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(1);
    const std::vector<std::uint8_t> flash = Pattern(16384);
    images::MemoryImage image;
    image.putBytes(0, flash);
    WriteText(dir.file("flash.S19"), images::FormatSrecImage(image, 16384));
    // An ELF file under another name is known by its content; its EEPROM part goes to the EEPROM.
    WriteText(dir.file("settings.bin"), ReadText(kFirmware + "whole-chip-atmega16.elf"));
    const int code =
        cli.run({"--chip", "atmega16", "--erase", "--write-flash", dir.file("flash.S19"), "--verify-flash",
                 "--write-eeprom", dir.file("settings.bin"), "--verify-eeprom", "--read-flash",
                 dir.file("back.srec"), "--read-eeprom", dir.file("eeprom.mot")});
    ASSERT_EQ(code, cli::kExitOk) << cli.err.str();
    // The ELF file given for the EEPROM has a Flash part too. The Flash still equals the pattern,
    // so that part was not written.
    EXPECT_EQ(Bytes(chip.flash()), flash);
    EXPECT_EQ(chip.eeprom()[0], 0xC0);
    // The settings in the ELF file are 24 bytes long, at addresses 0 to 23, so address 24 is the
    // first that stays erased.
    EXPECT_EQ(chip.eeprom()[24], 0xFF);
    EXPECT_EQ(ReadText(dir.file("back.srec")), images::FormatSrecImage(image, 16384));
    // The name ending in .mot is enough to get S-records, whose files open with an S0 header
    // record.
    EXPECT_TRUE(ReadText(dir.file("eeprom.mot")).starts_with("S0"));
}

} // namespace
} // namespace strizh::clitest
