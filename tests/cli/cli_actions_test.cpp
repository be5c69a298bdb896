// Every action on the simulated adapter, for an AVR-compatible and an 8051-compatible chip: what
// the chip holds afterwards, what the files hold and what standard output says.
#include "CliHarness.h"
#include "engine/support/ChipClock.h"
#include "sim/SimChip.h"

namespace strizh::clitest {
namespace {

using sim::ConfigByte;

// Drives one command line through erase, write, verify and read of each memory, then compares the
// simulated chip, the adapter, standard output and the files. The files live in a TempDir, so they
// vanish when the test ends.
TEST(CliActions, EveryActionOnAtmega16) {
    TempDir dir;
    CliHarness cli;
    // The harness attaches the adapter itself, but the socket stays empty until a chip is
    // inserted, so this must come before the run.
    sim::SimChip& chip = cli.adapter->insertChip(1);
    const std::vector<std::uint8_t> flash = Pattern(16384);
    // The seed keeps the two memories apart: flash starts with 01 and EEPROM with 04, so data sent
    // to the wrong memory shows up at address 0.
    const std::vector<std::uint8_t> eeprom = Pattern(512, 3);
    WriteHexFile(dir.file("flash.hex"), flash);
    WriteHexFile(dir.file("data.eep"), eeprom);

    // The verify options carry no file name here because the write options before them have
    // already named one; a verify without a write gives its own file, as the quiet failure test
    // does.
    const int code = cli.run({"--chip",
                              "atmega16",
                              "--erase",
                              "--write-flash",
                              dir.file("flash.hex"),
                              "--verify-flash",
                              "--write-eeprom",
                              dir.file("data.eep"),
                              "--verify-eeprom",
                              "--write-config",
                              "low=0xE4,high=0xD9",
                              "--verify-config",
                              "--read-config",
                              "--read-flash",
                              dir.file("out.hex"),
                              "--read-eeprom",
                              dir.file("out.bin"),
                              "--signature",
                              "--write-lock",
                              "0xFE",
                              "--verify-lock",
                              "--read-lock",
                              "--reset"});

    EXPECT_EQ(code, cli::kExitOk) << cli.err.str();
    EXPECT_EQ(Bytes(chip.flash()), flash);
    EXPECT_EQ(Bytes(chip.eeprom()), eeprom);
    EXPECT_EQ(chip.configByte(ConfigByte::Low), 0xE4);
    EXPECT_EQ(chip.configByte(ConfigByte::High), 0xD9);
    EXPECT_EQ(chip.lockByte(), 0xFE);
    EXPECT_EQ(cli.adapter->resetCount(), 1);
    // No clock option was given, so these are the defaults for this chip; the first row of the
    // clock table below expects the same pair.
    EXPECT_EQ(cli.adapter->ispClockCode(), 0xA5);
    EXPECT_EQ(cli.adapter->targetClockCode(), 0xB1);
    EXPECT_EQ(cli.adapter->coreMode(), chips::ChipFamily::Avr);
    EXPECT_FALSE(cli.adapter->programmingMode()) << "the lock write must not leave the target held";

    // The whole output is compared, so the writes, the verifies and the reads into files must add
    // no line of their own here.
    EXPECT_EQ(cli.outLines(),
              (std::vector<std::string>{"config: low=0xE4,high=0xD9", "signature: 1E 94 03", "lock: 0xFE"}));
    images::MemoryImage expected;
    expected.putBytes(0, flash);
    // The same kind of read gives Intel HEX text for a .hex name and raw bytes for a .bin name.
    // The HEX text must match the writer's output for the full 16384 bytes exactly.
    EXPECT_EQ(ReadText(dir.file("out.hex")), images::FormatIntelHex(expected, 16384));
    EXPECT_EQ(ReadBytes(dir.file("out.bin")), eeprom);
}

// The same round trip for the other family, with the user page added and a single configuration
// byte in place of the low and high pair. The output formats are swapped: flash goes to .bin and
// EEPROM to .hex.
TEST(CliActions, EveryActionOnLm201) {
    TempDir dir;
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(5);
    const std::vector<std::uint8_t> flash = Pattern(12288);
    const std::vector<std::uint8_t> eeprom = Pattern(2048, 5);
    const std::vector<std::uint8_t> userPage = Pattern(64, 9);
    WriteHexFile(dir.file("flash.hex"), flash);
    WriteHexFile(dir.file("data.eep"), eeprom);
    // The user page goes in as raw bytes, so the string is built from iterators and a zero byte
    // would not cut it short.
    WriteText(dir.file("page.bin"), std::string(userPage.begin(), userPage.end()));

    const int code = cli.run({"-c",
                              "лм201",
                              "--erase",
                              "--write-flash",
                              dir.file("flash.hex"),
                              "--verify-flash",
                              "--write-eeprom",
                              dir.file("data.eep"),
                              "--verify-eeprom",
                              "--write-userpage",
                              dir.file("page.bin"),
                              "--verify-userpage",
                              "--write-config",
                              "0x1E",
                              "--verify-config",
                              "--read-config",
                              "--read-flash",
                              dir.file("out.bin"),
                              "--read-eeprom",
                              dir.file("out.hex"),
                              "--read-userpage",
                              dir.file("page-out.bin"),
                              "--signature",
                              "--write-lock",
                              "0x6",
                              "--verify-lock",
                              "--read-lock",
                              "--reset"});

    EXPECT_EQ(code, cli::kExitOk) << cli.err.str();
    EXPECT_EQ(Bytes(chip.flash()), flash);
    EXPECT_EQ(Bytes(chip.eeprom()), eeprom);
    EXPECT_EQ(Bytes(chip.userPage()), userPage);
    // 0x1E already has bit 0 clear, so it reaches the chip unchanged; the last test covers a value
    // that has to be altered.
    EXPECT_EQ(chip.configByte(ConfigByte::Low), 0x1E);
    // The lock value is given as 0x6, so just the low three bits are compared and the upper bits
    // of the byte are left free.
    EXPECT_EQ(chip.lockByte() & 0x07, 0x6);
    EXPECT_EQ(cli.adapter->resetCount(), 1);
    EXPECT_EQ(cli.adapter->ispClockCode(), 0xA6);
    EXPECT_EQ(cli.adapter->targetClockCode(), 0xB0);
    EXPECT_EQ(cli.adapter->coreMode(), chips::ChipFamily::Mcs51);

    const std::vector<std::string> out = cli.outLines();
    // Stops the test here if the count is wrong, because the lines below index the vector
    // directly.
    ASSERT_EQ(out.size(), 3U);
    EXPECT_EQ(out[0], "config: 0x1E");
    EXPECT_TRUE(out[1].starts_with("signature: ")) << out[1];
    EXPECT_EQ(out[2], "lock: 0x6");
    EXPECT_EQ(ReadBytes(dir.file("out.bin")), flash);
    EXPECT_EQ(ReadBytes(dir.file("page-out.bin")), userPage);
    images::MemoryImage expected;
    expected.putBytes(0, eeprom);
    EXPECT_EQ(ReadText(dir.file("out.hex")), images::FormatIntelHex(expected, 2048));
}

// The operator log reaches standard error line by line, as the window shows it.
TEST(CliActions, OperatorLinesGoToStandardError) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    WriteHexFile(dir.file("flash.hex"), Pattern(16384));
    ASSERT_EQ(cli.run({"-c", "Atmega16", "--write-flash", dir.file("flash.hex"), "--verify-flash"}),
              cli::kExitOk);
    const std::vector<std::string> lines = cli.errLines();
    // Gives the index of the first line equal to the text, or lines.size() when there is none. A
    // missing line therefore sorts after all the others.
    const auto position = [&](std::string_view text) {
        return std::find(lines.begin(), lines.end(), text) - lines.begin();
    };
    EXPECT_LT(position("USB программатор подключен"), position("Программирование..."));
    EXPECT_LT(position("Программирование..."), position("Программирование выполнено"));
    EXPECT_LT(position("Программирование выполнено"), position("Сравнение.."));
    EXPECT_LT(position("Сравнение.."), position("Совпадение"));
    // Closes the chain: a missing last line would have position lines.size() and still pass the
    // comparison before it, so its presence needs this check.
    EXPECT_LT(position("Совпадение"), static_cast<long>(lines.size()));
    EXPECT_TRUE(cli.out.str().empty());
}

TEST(CliActions, QuietShowsNothingWhenAllIsWell) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    WriteHexFile(dir.file("flash.hex"), Pattern(16384));
    ASSERT_EQ(cli.run({"-q", "-c", "Atmega16", "--write-flash", dir.file("flash.hex"), "--verify-flash"}),
              cli::kExitOk);
    EXPECT_EQ(cli.err.str(), "");
}

TEST(CliActions, QuietShowsTheLinesOfTheFailedAction) {
    TempDir dir;
    CliHarness cli;
    cli.adapter->insertChip(1);
    WriteHexFile(dir.file("flash.hex"), Pattern(16384));
    // Nothing was written, so the chip still holds FF while the pattern's first byte is (0 * 7 + 0
    // + 0) % 251 + 1 = 01. The comparison therefore fails at address 0.
    ASSERT_EQ(cli.run({"-q", "-c", "Atmega16", "--verify-flash", dir.file("flash.hex")}), cli::kExitFailed);
    const std::vector<std::string> lines = cli.errLines();
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(lines[0], "Сравнение..");
    EXPECT_EQ(lines[1], "Ошибка сравнения по адресу: 0h");
    // Read again at the slowest ISP clock, the byte is still the erased one: no clock advice.
    EXPECT_EQ(lines[2], "Микросхема не хранит значение по адресу 0h: на частоте ISP 5кГц прочитано снова FF вместо 01 "
                        "(неисправная ячейка или запись, которая не прошла); частота ISP тут ни при чём");
    // After the operator's lines comes the tool's own summary, which names the failed action and
    // repeats the address.
    EXPECT_EQ(lines.back(), "strizh-cli: verify-flash: расхождение с микросхемой по адресу 0h: микросхема не хранит "
                            "значение по этому адресу");
}

// One row of the clock table: the options added to the command line, then the ISP and target clock
// codes the adapter must end up with.
struct ClockCase {
    std::vector<std::string> options;
    std::uint8_t isp;
    std::uint8_t clk;
};

TEST(CliActions, ClocksByListTextOrValue) {
    // The rows vary the spelling: Latin and Cyrillic units, upper and lower case, a decimal comma,
    // a space before the unit, a bare number, and values joined by an equals sign or given as
    // separate arguments.
    const std::vector<ClockCase> cases = {
        {{}, 0xA5, 0xB1},
        {{"--isp", "250k", "--clk", "32кГц"}, 0xA4, 0xB5},
        {{"--isp=62,5кГц", "--clk=2mhz"}, 0xA6, 0xB4},
        {{"--isp", "2МГц", "--clk", "4M"}, 0xA1, 0xB0},
        {{"--isp", "5000", "--clk", "500 kHz"}, 0xA7, 0xB2},
    };
    for (const ClockCase& c : cases) {
        // A new harness for each row, so a code left on the adapter by the previous row cannot
        // make this one pass.
        CliHarness cli;
        cli.adapter->insertChip(1);
        strizh::testing::SetChipClock(*cli.adapter, 16); // fast enough for every ISP clock
        std::vector<std::string> arguments = {"-c", "Atmega16", "--signature"};
        arguments.insert(arguments.end(), c.options.begin(), c.options.end());
        EXPECT_EQ(cli.run(arguments), cli::kExitOk) << cli.err.str();
        EXPECT_EQ(cli.adapter->ispClockCode(), c.isp) << c.options.size();
        EXPECT_EQ(cli.adapter->targetClockCode(), c.clk) << c.options.size();
    }
}

// The selection sends the clocks and the core mode exactly as the window's chip list does.
TEST(CliActions, SelectionSendsTheFamilyPackets) {
    CliHarness cli;
    cli.adapter->insertChip(6);
    ASSERT_EQ(cli.run({"-c", "LM202", "--reset"}), cli::kExitOk) << cli.err.str();
    std::vector<std::vector<std::uint8_t>> heads;
    // Keeps the first four bytes of each packet, enough to tell the command and its value; the
    // rest of the packet is not compared.
    for (const link::CommandPacket& packet : cli.bus.writes()) {
        heads.push_back({packet[0], packet[1], packet[2], packet[3]});
    }
    // In order: the ISP clock code A6, the target clock code B0, then the core mode. The two codes
    // are the defaults the LM201 test also expects.
    const std::vector<std::vector<std::uint8_t>> expected = {
        {0xBB, 0xBB, 0xA6, 0x00}, {0xBB, 0xCC, 0xB0, 0x00}, {0xEE, 0xEE, 0x00, 0x00}};
    // Without three packets, begin() + 3 would run past the end of the vector, so the test must
    // stop here.
    ASSERT_GE(heads.size(), 3U);
    // The comparison covers the opening packets alone; whatever the reset sends afterwards may
    // change without breaking this test.
    EXPECT_EQ(std::vector(heads.begin(), heads.begin() + 3), expected);
}

// A configuration value the editor cannot hold is written the way the window would write it, and
// the tool says so: the 8051 byte always keeps serial programming allowed (bit 0 = 0).
TEST(CliActions, ConfigurationIsWrittenAsTheWindowWould) {
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(5);
    // 0x1F is 0001 1111 in binary, and clearing bit 0 gives 0x1E. The run still succeeds, so the
    // verify has to compare with the adjusted value and not with the one typed.
    ASSERT_EQ(cli.run({"-c", "ЛМ201", "--write-config", "0x1F", "--verify-config"}), cli::kExitOk)
        << cli.err.str();
    EXPECT_EQ(chip.configByte(ConfigByte::Low), 0x1E);
    EXPECT_TRUE(cli.errHas("записываются 0x1E")) << cli.err.str();
}

} // namespace
} // namespace strizh::clitest
