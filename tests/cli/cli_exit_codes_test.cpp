// The exit codes a script relies on: 0 success, 1 a failed action, 2 wrong usage or an input file
// that cannot be used, 3 no adapter.
#include "ChipTouched.h"
#include "CliHarness.h"
#include "cli/NamesAndValues.h"
#include "sim/SimChip.h"

#include <filesystem>

namespace strizh::clitest {
namespace {

// Chip index 0 goes with the name ЛМ101, as 1 goes with Atmega16 and 5 with ЛМ201 elsewhere in
// these tests. The inserted chip and the --chip name must be changed together.
TEST(CliExitCodes, SuccessIsZero) {
    CliHarness cli;
    cli.adapter->insertChip(0);
    EXPECT_EQ(cli.run({"-c", "ЛМ101", "--signature"}), cli::kExitOk);
}

// The file covers all 16384 bytes and is well formed, so it cannot be the cause here: the run gets
// past the input checks and fails only when programming is enabled. That is why the code is 1 and
// not 2.
TEST(CliExitCodes, RefusedEnableIsOne) {
    TempDir dir;
    CliHarness cli; // the socket is empty
    WriteHexFile(dir.file("flash.hex"), Pattern(16384));
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--write-flash", dir.file("flash.hex")}), cli::kExitFailed);
    EXPECT_TRUE(cli.errHas("Проверка на разрешение программирования не пройдена.")) << cli.err.str();
    EXPECT_TRUE(cli.errHas(" - отсутствие тактирования ИМС"));
}

// The two runs share one harness, so the reset counter carries over: 0 after the stopped run, 1
// after the run with --keep-going. The option lets the later action run but does not turn the
// result into success.
TEST(CliExitCodes, VerifyMismatchIsOneAndStopsTheSequence) {
    TempDir dir;
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(1);
    const std::vector<std::uint8_t> bytes = Pattern(16384);
    std::copy(bytes.begin(), bytes.end(), chip.flash().begin());
    // One flipped bit in one byte is the only difference between chip and file, so the reported
    // address can only be 1f0h.
    chip.flash()[0x1F0] ^= 0x40;
    WriteHexFile(dir.file("flash.hex"), bytes);

    EXPECT_EQ(cli.run({"-c", "Atmega16", "--verify-flash", dir.file("flash.hex"), "--reset"}),
              cli::kExitFailed);
    EXPECT_TRUE(cli.errHas("Ошибка сравнения по адресу: 1f0h")) << cli.err.str();
    EXPECT_EQ(cli.adapter->resetCount(), 0) << "the first failing action stops the sequence";

    EXPECT_EQ(cli.run({"-c", "Atmega16", "--keep-going", "--verify-flash", dir.file("flash.hex"), "--reset"}),
              cli::kExitFailed);
    EXPECT_EQ(cli.adapter->resetCount(), 1) << "--keep-going runs the rest";
}

// In the second config check low differs (0xE4 against 0xE1) while high still matches, so a single
// wrong byte is enough for code 1. The lock byte is not set here: the test relies on a newly
// inserted simulated chip reading 0xFF.
TEST(CliExitCodes, ConfigAndLockMismatchesAreOne) {
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(1);
    chip.setConfigByte(sim::ConfigByte::Low, 0xE1);
    chip.setConfigByte(sim::ConfigByte::High, 0x99);
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--verify-config", "low=0xE1,high=0x99"}), cli::kExitOk);
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--verify-config", "low=0xE4,high=0x99"}), cli::kExitFailed);
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--verify-lock", "0xFF"}), cli::kExitOk);
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--verify-lock", "0xFC"}), cli::kExitFailed);
}

TEST(CliExitCodes, TransferErrorsAreOne) {
    CliHarness cli;
    cli.adapter->insertChip(1);
    // Only the exchange that starts with 0x30 loses its reply, so the enable before it still
    // succeeds and the failure comes from the transfer, not from a refused chip.
    cli.adapter->holdBackReply({0x30}); // the signature's reply never comes
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--signature"}), cli::kExitFailed);
    EXPECT_TRUE(cli.errHas("ERR")) << cli.err.str();
}

TEST(CliExitCodes, NoAdapterIsThree) {
    CliHarness cli;
    // The adapter object stays alive in the harness and only leaves the bus, so the program finds
    // nothing to open.
    cli.bus.detach(*cli.adapter);
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--signature"}), cli::kExitNoAdapter);
    EXPECT_TRUE(cli.errHas("USB программатор не подключен! Проверьте подключение")) << cli.err.str();
}

// A run that never reached a chip leaves nothing that says it ran: no journal, serial-number file,
// database or spool; also a gang and a line whose journal is fine but whose database is not.
TEST(CliExitCodes, NoAdapterLeavesNoRecordsBehind) {
    struct Case {
        std::vector<std::string> extra;
        int exitCode;
    };
    // The first two cases lose the adapter. The third keeps the adapter and a chip, so that the
    // database path in a folder that does not exist is the only thing wrong, which makes it 2
    // instead of 3.
    const Case cases[] = {{{}, cli::kExitNoAdapter},
                          {{"--gang"}, cli::kExitNoAdapter},
                          {{"--db", "missing-folder/line.db"}, cli::kExitUsage}};
    for (const Case& c : cases) {
        TempDir dir;
        CliHarness cli;
        WriteHexFile(dir.file("f.hex"), Pattern(256));
        // The expected code also chooses the setup: 3 means the adapter is taken away, any other
        // value means it stays and gets a chip.
        if (c.exitCode == cli::kExitNoAdapter) {
            cli.bus.detach(*cli.adapter);
        } else {
            cli.adapter->insertChip(1);
        }
        std::vector<std::string> arguments = {"-c",         "Atmega16",        "--repeat",
                                              "--journal",  dir.file("j.csv"), "--serial",
                                              "0x3FF0:2:1", "--write-flash",   dir.file("f.hex")};
        // The table is built before any temporary folder exists, so its database path is relative.
        // It is placed inside this case's own folder here, where the directory count below would
        // also notice it.
        for (const std::string& option : c.extra) {
            arguments.push_back(option == "missing-folder/line.db" ? dir.file(option) : option);
        }
        // Cases without a database option of their own get a usable one, so the check for line.db
        // covers the runs that end for lack of an adapter.
        if (std::find(c.extra.begin(), c.extra.end(), "--db") == c.extra.end()) {
            arguments.insert(arguments.end(), {"--db", dir.file("line.db")});
        }
        EXPECT_EQ(cli.run(arguments), c.exitCode) << cli.err.str();
        for (const char* name : {"j.csv", "j.csv.serial", "line.db"}) {
            EXPECT_FALSE(std::filesystem::exists(dir.file(name))) << name << " " << c.extra.size();
        }
        // Counting the directory entries catches files under names the loop above does not know,
        // such as a spool. The count of 1 is f.hex, so another input file in this test would have
        // to raise it.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("")),
                                std::filesystem::directory_iterator()),
                  1)
            << "only the input file";
    }
}

// The adapter is present here but its interface cannot be claimed. Scripts get the same code as
// for a missing adapter, and only the message tells the two apart.
TEST(CliExitCodes, RefusedInterfaceIsThree) {
    CliHarness cli;
    cli.adapter->insertChip(1);
    cli.bus.refuseClaim();
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--signature"}), cli::kExitNoAdapter);
    EXPECT_TRUE(cli.errHas("Ошибка установки связи")) << cli.err.str();
}

// A file that cannot be used stops everything before the adapter is even looked for.
TEST(CliExitCodes, UnusableInputFileIsTwo) {
    TempDir dir;
    // The first record's checksum holds: 10h plus the bytes 00 to 0F, which add up to 78h, gives
    // 88h, and 88h + 78h = 100h. The text line between the valid records is therefore the only
    // reason to refuse the file.
    WriteText(dir.file("bad.hex"),
              ":10000000000102030405060708090A0B0C0D0E0F78\r\ngarbage\r\n:00000001FF\r\n");
    // An end record alone is valid Intel HEX, but it leaves no data to write.
    WriteText(dir.file("empty.hex"), ":00000001FF\r\n");
    images::MemoryImage beyond;
    // 0x5000 lies past the 16384 bytes (0x4000) of Flash and past the 512 bytes of EEPROM, so the
    // same file serves both write actions below.
    beyond.putByte(0x5000, 0x12);
    WriteText(dir.file("beyond.hex"), images::FormatIntelHex(beyond, 0x5010));
    // One byte more than the Flash holds, the smallest binary file that is too long.
    WriteText(dir.file("big.bin"), std::string(16385, 'x'));
    WriteText(dir.file("notes.txt"), "hello");
    // One digit of the data flipped, so the checksum no longer holds; and two records that give 0x11
    // different bytes.
    WriteText(dir.file("flipped.hex"), ":0400100001021304E2\r\n:00000001FF\r\n");
    // Both data records have correct checksums; the first gives 0x11 the value 02 and the second
    // gives it 99. The refusal thus comes from the conflict and not from a damaged record.
    WriteText(dir.file("overlap.hex"), ":0400100001020304E2\r\n:010011009955\r\n:00000001FF\r\n");
    const std::vector<std::vector<std::string>> cases = {
        {"--write-flash", dir.file("missing.hex")}, {"--write-flash", dir.file("bad.hex")},
        {"--write-flash", dir.file("empty.hex")},   {"--write-flash", dir.file("beyond.hex")},
        {"--verify-flash", dir.file("big.bin")},    {"--write-flash", dir.file("notes.txt")},
        {"--write-eeprom", dir.file("beyond.hex")}, {"--write-flash", dir.file(".")},
        {"--write-flash", dir.file("flipped.hex")}, {"--write-flash", dir.file("overlap.hex")},
    };
    for (const std::vector<std::string>& actions : cases) {
        CliHarness cli;
        cli.adapter->insertChip(1);
        std::vector<std::string> arguments = {"-c", "Atmega16"};
        arguments.insert(arguments.end(), actions.begin(), actions.end());
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << actions.back();
        // An empty call list proves that the file was rejected before any USB call, so a bad file
        // gives 2 whether or not an adapter is connected.
        EXPECT_TRUE(cli.bus.calls().empty()) << actions.back();
        EXPECT_TRUE(cli.errHas("strizh-cli: ")) << actions.back();
    }
}

// Corrupt records and records that disagree are named, with the first address where they disagree.
TEST(CliExitCodes, CorruptOrDisagreeingRecordsAreNamed) {
    TempDir dir;
    WriteText(dir.file("flipped.hex"), ":0400100001021304E2\r\n");
    // The second record repeats 02 at 0x11, which is allowed, and puts 99 at 0x12 where the first
    // had 03. The third gives 03 again, so the last value equals the first and the clash must
    // still be reported, at 12h.
    WriteText(dir.file("overlap.s19"), "S1060010010203E3\r\nS105001102994E\r\nS104001203E6\r\n");
    const struct {
        std::string file;
        std::vector<std::string> lines;
    } cases[] = {
        {"flipped.hex",
         {"Ошибка в читаемом HEX-файле",
          "в файле " + dir.file("flipped.hex") +
              " строки, которые не являются записями Intel HEX или содержат ошибки: 1"}},
        {"overlap.s19",
         {"Перекрывающиеся записи файла содержат разные данные по адресу: 12h",
          "в файле " + dir.file("overlap.s19") + " записи с разными данными по одному адресу: 12h"}},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        cli.adapter->insertChip(1);
        // --erase stands before the write on purpose: with the bus still silent afterwards, a bad
        // file cannot cost the chip its old contents.
        EXPECT_EQ(cli.run({"-c", "Atmega16", "--erase", "--write-flash", dir.file(c.file)}), cli::kExitUsage);
        for (const std::string& line : c.lines) {
            EXPECT_TRUE(cli.errHas(line)) << line << "\n" << cli.err.str();
        }
        EXPECT_TRUE(cli.bus.calls().empty()) << c.file;
    }
}

TEST(CliExitCodes, WrongUsageIsTwo) {
    TempDir dir;
    WriteHexFile(dir.file("f.hex"), Pattern(64));
    const std::string file = dir.file("f.hex");
    // Each entry should break one rule only, or it no longer shows which check refused it. Some
    // are limits: a serial number of 4 bytes at 0x3FFE would end at 0x4001, past the last Flash
    // address 0x3FFF, and 0x1E1 does not fit in a byte. Others lack a partner, such as --count
    // without --repeat, --serial without --journal, or --serial without a write to carry the
    // number.
    const std::vector<std::vector<std::string>> cases = {
        {},
        {"--erase"},
        {"-c", "Atmega16"},
        {"-c", "Atmega32", "--erase"},
        {"-c", "Atmega16", "--frobnicate"},
        {"-c", "Atmega16", "--erase", "stray"},
        {"-c", "Atmega16", "-qk", "--erase"},
        {"-c", "Atmega16", "--erase=now"},
        {"-c", "Atmega16", "--write-flash"},
        {"-c", "Atmega16", "--verify-flash"},
        {"-c", "Atmega16", "--verify-config"},
        {"-c", "Atmega16", "--verify-lock"},
        {"-c", "Atmega16", "--write-userpage", file},
        {"-c", "ЛМ201", "--isp", "1M", "--erase"},
        {"-c", "Atmega16", "--isp", "3M", "--erase"},
        {"-c", "Atmega16", "--clk", "fast", "--erase"},
        {"-c", "Atmega16", "--write-config", "low=0xE1"},
        {"-c", "Atmega16", "--write-config", "low=0xE1,high=0x99,ext=0xFF"},
        {"-c", "Atmega16", "--write-config", "low=0x1E1,high=0x99"},
        {"-c", "Atmega128", "--write-config", "low=0xE1,high=0x99"},
        {"-c", "ЛМ201", "--write-config", "low=0x1E,high=0x10"},
        {"-c", "Atmega16", "--write-lock", "0xFD"},
        {"-c", "Atmega16", "--write-lock", "0x3C"},
        {"-c", "ЛМ201", "--write-lock", "0x5"},
        {"-c", "Atmega16", "--count", "3", "--erase"},
        {"-c", "Atmega16", "--repeat", "--count", "0", "--erase"},
        {"-c", "Atmega16", "--serial", "0:4:1", "--write-flash", file},
        {"-c", "Atmega16", "--journal", dir.file("j.csv"), "--serial", "0:4", "--write-flash", file},
        {"-c", "Atmega16", "--journal", dir.file("j.csv"), "--serial", "0x3FFE:4:1", "--write-flash", file},
        {"-c", "Atmega16", "--journal", dir.file("j.csv"), "--serial", "0:4:1", "--erase"},
        {"-c", "Atmega16", "--journal", dir.file("j.csv"), "--serial", "0:9:1", "--write-flash", file},
        {"-c", "Atmega16", "--journal", dir.file("j.csv"), "--serial-in", "flash", "--write-flash", file},
        {"-c", "Atmega16", "--journal", dir.file("j.csv"), "--serial", "0:2:1", "--serial-in", "rom",
         "--write-flash", file},
        {"-c", "Atmega16", "--simulate=Z80", "--erase"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        // A new harness per case keeps the call list and the error text of one command line from
        // counting for the next.
        CliHarness cli;
        cli.adapter->insertChip(1);
        std::string shown;
        for (const std::string& argument : arguments) {
            shown += argument + " ";
        }
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << shown;
        EXPECT_TRUE(cli.bus.calls().empty()) << shown;
        // Besides the code, each refusal must point the user to the help.
        EXPECT_TRUE(cli.errHas("strizh-cli --help")) << shown;
    }
}

// The state file next to the journal overrides the start value 1 given in --serial: its 256 needs
// two bytes, while the field is one byte wide and ends at 255. The command line itself is valid,
// so this is a failed action (1), unlike an unreadable state file, which is 2.
TEST(CliExitCodes, SerialNumberThatNoLongerFitsStopsTheLine) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    WriteHexFile(dir.file("f.hex"), Pattern(16384));
    WriteText(dir.file("j.csv.serial"), "256\n");
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--journal", dir.file("j.csv"), "--serial", "0:1:1", "--write-flash",
                       dir.file("f.hex")}),
              cli::kExitFailed);
    EXPECT_TRUE(cli.errHas("не помещается")) << cli.err.str();
    EXPECT_TRUE(cli.bus.writes().size() <= 3) << "nothing beyond the selection was sent";
}

TEST(CliExitCodes, AJournalThatCannotBeOpenedIsTwo) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--journal", dir.file("no/such/dir/j.csv"), "--erase"}),
              cli::kExitUsage);
    // Unlike the input file checks, this one does not demand a silent bus, only that the chip was
    // left alone, so the erase must not run without its journal.
    EXPECT_FALSE(ChipTouched(cli.bus));
}

// Text in place of the number must stop the run. Falling back to the start value 1 could give out
// serial numbers that earlier chips already carry.
TEST(CliExitCodes, DamagedSerialStateIsTwo) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    WriteHexFile(dir.file("f.hex"), Pattern(16384));
    WriteText(dir.file("j.csv.serial"), "forty-two\n");
    EXPECT_EQ(cli.run({"-c", "Atmega16", "--journal", dir.file("j.csv"), "--serial", "0:2:1", "--write-flash",
                       dir.file("f.hex")}),
              cli::kExitUsage);
    EXPECT_FALSE(ChipTouched(cli.bus));
}

TEST(CliExitCodes, HelpAndVersionAreZero) {
    CliHarness cli;
    EXPECT_EQ(cli.run({"--help"}), cli::kExitOk);
    // Only the option names are looked for, so the help wording can change freely. A new option
    // has to be added here to be covered.
    for (const char* option : {"--chip",
                               "--isp",
                               "--clk",
                               "--simulate",
                               "--erase",
                               "--write-flash",
                               "--verify-flash",
                               "--read-flash",
                               "--write-eeprom",
                               "--verify-eeprom",
                               "--read-eeprom",
                               "--write-userpage",
                               "--verify-userpage",
                               "--read-userpage",
                               "--read-config",
                               "--write-config",
                               "--verify-config",
                               "--read-lock",
                               "--write-lock",
                               "--verify-lock",
                               "--signature",
                               "--reset",
                               "--quiet",
                               "--json",
                               "--repeat",
                               "--count",
                               "--keep-going",
                               "--journal",
                               "--serial",
                               "--serial-in",
                               "--help",
                               "--version"}) {
        EXPECT_NE(cli.out.str().find(option), std::string::npos) << option;
    }
    EXPECT_EQ(cli.run({"--version"}), cli::kExitOk);
    // Checked after both runs, so neither the help nor the version may look for an adapter.
    EXPECT_TRUE(cli.bus.calls().empty());
}

} // namespace
} // namespace strizh::clitest

namespace strizh::clitest {
namespace {

// The CLI's own messages count bytes in Russian ("16384 байта", "512 байт", "64 байта") and name
// every extension it accepts, upper case included.
TEST(CliMessages, ByteCountsTakeTheirRussianPluralAndHintsNameEveryExtension) {
    TempDir dir;
    const std::string flashFile = dir.file("big.hex");
    // The first record sets the segment 1000h, which is shifted left by four bits to 10000h; the
    // data byte at offset 0 then lands there, well past the 16384 bytes of Flash.
    WriteText(flashFile, ":020000021000EC\n:0100000011EE\n"); // data at 0x10000
    const std::string eepromFile = dir.file("e.hex");
    // 0x200 is 512, the first address after the EEPROM's last byte, 0x1FF.
    WriteText(eepromFile, ":0102000011EC\n"); // data at 0x200
    const std::string pageFile = dir.file("p.hex");
    // 0x40 is 64, the first address after the user page's last byte, 0x3F.
    WriteText(pageFile, ":0100400011AE\n"); // data at 0x40
    const struct {
        std::vector<std::string> arguments;
        // Must be the index of the chip named in the arguments.
        int chip;
        std::string expected;
    } cases[] = {
        {{"-c", "Atmega16", "--write-flash", flashFile}, 1, "(16384 байта)"},
        {{"-c", "Atmega16", "--write-eeprom", eepromFile}, 1, "(512 байт)"},
        {{"-c", "ЛМ201", "--write-userpage", pageFile}, 5, "(64 байта)"},
        {{"-c", "Atmega16", "--write-flash", dir.file("a.txt")}, 1, "(.hex, .HEX, .bin, .BIN; в любом регистре .elf, .srec, .s19, .s28, .s37, .mot)"},
        {{"-c", "Atmega16", "--write-eeprom", dir.file("a.txt")}, 1, "(.hex, .HEX, .eep, .EEP, .bin, .BIN; в любом регистре .elf,"},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        cli.adapter->insertChip(c.chip);
        EXPECT_EQ(cli.run(c.arguments), cli::kExitUsage) << c.expected;
        EXPECT_TRUE(cli.errHas(c.expected)) << cli.err.str();
    }
    // The last two digits decide first: 11 to 14 take "байт", so 112 and 512 do too, although they
    // end in 2. Otherwise the last digit counts: 21 ends in 1 and gives "байт", while 22, 64 and
    // 16384 end in 2 or 4 and give "байта".
    for (const auto& [count, text] : std::vector<std::pair<std::uint64_t, std::string>>{
             {1, "1 байт"}, {2, "2 байта"}, {4, "4 байта"}, {5, "5 байт"}, {11, "11 байт"}, {12, "12 байт"},
             {14, "14 байт"}, {21, "21 байт"}, {22, "22 байта"}, {64, "64 байта"}, {112, "112 байт"},
             {512, "512 байт"}, {16384, "16384 байта"}}) {
        EXPECT_EQ(cli::BytesText(count), text);
    }
}

} // namespace
} // namespace strizh::clitest
