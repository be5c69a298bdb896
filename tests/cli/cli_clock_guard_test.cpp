// No chip locked out by its clock setting: --write-config and --program judge a new low
// configuration byte against the setting read from the chip before it is erased or written
// (--target, --board-clock, --allow-clock-change).
#include "CliHarness.h"
#include "link/Packets.h"
#include "sim/SimChip.h"

#include <deque>

namespace strizh::clitest {
namespace {

using sim::ConfigByte;

// The path ends with a slash, so the tests append a bare file name to it.
const std::string kFirmware = std::string(STRIZH_TEST_DATA) + "/firmware/";

// A chip erase, or a Flash page or EEPROM write.
bool ErasedOrWrote(const sim::VirtualBus& bus) {
    // Walks the recorded USB calls and looks at bulk writes alone, since those carry the commands
    // to the chip. The size check comes first so that the second byte can be read; a shorter
    // transfer is passed over.
    for (const sim::TranscriptEntry& entry : bus.transcript()) {
        if (entry.call == sim::UsbCall::BulkWrite && entry.bytes.size() >= 2 &&
            ((entry.bytes[0] == 0xAC && entry.bytes[1] == 0x80) || entry.bytes[0] == 0x4C || entry.bytes[0] == 0xC0)) {
            return true;
        }
    }
    return false;
}

// Finds a write of the low (AC A0), high (AC A8) or extended (AC A4) configuration byte. It is
// kept apart from ErasedOrWrote because a permitted setting has to show such a write, while a
// refused one must show neither kind.
bool WroteConfig(const sim::VirtualBus& bus) {
    for (const sim::TranscriptEntry& entry : bus.transcript()) {
        if (entry.call == sim::UsbCall::BulkWrite && entry.bytes.size() >= 2 && entry.bytes[0] == 0xAC &&
            (entry.bytes[1] == 0xA0 || entry.bytes[1] == 0xA8 || entry.bytes[1] == 0xA4)) {
            return true;
        }
    }
    return false;
}

// Each case starts from a chip that answers at the session's ISP clock, so the guard can read its
// setting, and asks for one on which it might stop answering. The limit in the messages is an ISP
// clock below a quarter of the chip's clock: 1 MHz less 3 % is 970 kHz, a quarter is 242.5 kHz, so
// 250 kHz is refused and 125 kHz offered. With CLK at 500 kHz a quarter is exactly 125 kHz, which
// is already too fast, so 62.5 kHz is offered.
TEST(CliClockGuard, ARefusedSettingLeavesTheChipUntouched) {
    const struct {
        std::string name;
        // The simulated chip's index: 0 is put in as ЛМ101 and 1 as atmega16, and the loop picks
        // the --chip name from it.
        int chip;
        // 0xE4 is the 8 MHz RC setting. The cases with a faster ISP clock need it, or the chip
        // would not answer at the start and the run would fail for another reason than the guard.
        std::optional<std::uint8_t> low; // the chip's low byte before the run; none: the factory's
        std::vector<std::string> arguments;
        // A part of the expected message; the longer ones also fix the advice given to the
        // operator, the shorter ones just the reason.
        std::string line;
    } cases[] = {
        {"a crystal on a board (the default target)",
         1,
         std::nullopt,
         {"--write-config", "low=0xFF,high=0xD9"},
         "--write-config: тактирование сейчас — внутренний RC-генератор («Калиброванный внутренний "
         "RC-генератор: 1 МГц»), после записи — внешний кварцевый резонатор («Внешний кварцевый резонатор: 3.0 - "
         "8.0 МГц»): настройка тактирования «Внешний кварцевый резонатор: 3.0 - 8.0 МГц» берёт тактовый сигнал "
         "с вывода XTAL1; на плате (--target board) программа не видит, есть ли там такой сигнал, а без него "
         "микросхема перестанет отвечать. Ничего не записано; записать всё равно: --allow-clock-change; "
         "тактовый сигнал платы на XTAL1: --board-clock ГЦ; микросхема в панельке адаптера: --target socket"},
        {"the .fuse section of --program",
         1,
         std::nullopt,
         {"--program", kFirmware + "whole-chip-atmega16.elf"},
         "--program: тактирование сейчас — внутренний RC-генератор"},
        {"an ISP clock too fast for the slowest RC",
         1,
         0xE4,
         {"--isp", "250кГц", "--target", "socket", "--write-config", "low=0xE1,high=0xD9"},
         "с настройкой тактирования «Калиброванный внутренний RC-генератор: 1 МГц» микросхема пойдёт от "
         "внутреннего RC-генератора, не быстрее чем на 970кГц (на 3 % ниже номинала), и частота ISP 250кГц для "
         "неё слишком высока: подойдёт 125кГц или ниже (--isp 125кГц). Ничего не записано; записать всё равно: "
         "--allow-clock-change"},
        {"an ISP clock too fast for the socket's CLK",
         1,
         std::nullopt,
         {"--target", "socket", "--clk", "500кГц", "--write-config", "low=0xE0,high=0xD9"},
         "микросхема пойдёт от CLK 500кГц на XTAL1, и частота ISP 125кГц для неё слишком высока: подойдёт "
         "62,5кГц или ниже (--isp 62,5кГц)"},
        {"an older ЛМ101 by the signature read",
         0,
         std::nullopt,
         {"--target", "socket", "--write-config", "low=0xE0,high=0xD9"},
         "ЛМ101 старой ревизии уходит с внутреннего RC-генератора и больше не стирается и не принимает биты "
         "защиты. Ничего не записано"},
        {"an older ЛМ101 by its expected signature",
         0,
         std::nullopt,
         {"--target", "socket", "--expect-signature", "1E9307", "--write-config", "low=0xE0,high=0xD9"},
         "не принимает биты защиты. Ничего не записано"},
        // The first write moves the chip to 8 MHz RC; the second would take it to 1 MHz at ISP 1 MHz.
        {"a later write of the same pass",
         1,
         0xE4,
         {"--isp", "1M", "--write-config", "low=0xE4,high=0xD9", "--write-config", "low=0xE1,high=0xD9"},
         "«Калиброванный внутренний RC-генератор: 1 МГц»"},
    };
    for (const auto& c : cases) {
        // A new harness for each case keeps the transcript to this one run, so a write found in it
        // can't come from an earlier case.
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(c.chip);
        if (c.chip == 0) {
            chip.setSignature({0x1E, 0x93, 0x07}); // an older revision
        }
        if (c.low) {
            chip.setConfigByte(ConfigByte::Low, *c.low);
        }
        // Noted after the case's own setup, so the last check compares with what the run really
        // found in the chip, whether that was the factory byte or the one set above.
        const std::uint8_t low = chip.configByte(ConfigByte::Low);
        std::vector<std::string> arguments = {"--chip", c.chip == 0 ? "ЛМ101" : "atmega16"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        // Refused after the chip's setting was read: the chip fails, nothing is written to it.
        EXPECT_EQ(cli.run(arguments), cli::kExitFailed) << c.name << "\n" << cli.err.str();
        // The exit code alone would also fit a chip that failed for another reason; the message
        // ties the failure to the clock setting.
        EXPECT_TRUE(cli.errHas(c.line)) << c.name << "\n" << cli.err.str();
        // The two transcript checks catch a command that was sent even if it left the byte as it
        // was, and the check of the byte itself covers the result. In the case with two
        // --write-config options the first is harmless by itself, yet it must not be written
        // either: the whole pass is judged before its first write.
        EXPECT_FALSE(WroteConfig(cli.bus)) << c.name;
        EXPECT_FALSE(ErasedOrWrote(cli.bus)) << c.name;
        EXPECT_EQ(chip.configByte(ConfigByte::Low), low) << c.name;
    }
}

// On a line a refused chip fails and the next one is programmed: a factory chip on its RC oscillator
// may not be moved to a crystal on a board, a chip that already runs from one keeps it.
TEST(CliClockGuard, ALineFailsTheRefusedChipAndGoesOn) {
    TempDir dir;
    CliHarness cli;
    // The low bytes of the two chips in the order they are put in: 0xE1 runs from the 1 MHz RC
    // oscillator, 0xFF already from a crystal.
    std::deque<std::uint8_t> lows = {0xE1, 0xFF};
    std::vector<std::uint8_t> lowsAfter;
    // The line calls this at each wait, and each call makes one move. The socket starts empty, so
    // the moves are: 0xE1 in, out, 0xFF in, out, then stop. Without the last branch the repeated
    // run would have no end.
    cli.onSleep = [&] {
        if (cli.adapter->hasChip()) {
            // Read before the chip is taken out, as the chip can't be asked afterwards.
            lowsAfter.push_back(cli.adapter->chip().configByte(ConfigByte::Low));
            cli.adapter->removeChip();
        } else if (!lows.empty()) {
            cli.adapter->insertChip(1).setConfigByte(ConfigByte::Low, lows.front());
            lows.pop_front();
        } else {
            cli.stop = true;
        }
    };
    // One refused chip is enough for the failure code at the end, even though the second chip
    // passed.
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--repeat", "--write-config", "low=0xFF,high=0xD9", "--journal",
                       dir.file("j.csv")}),
              cli::kExitFailed)
        << cli.err.str();
    EXPECT_EQ(lowsAfter, (std::vector<std::uint8_t>{0xE1, 0xFF})) << "the refused chip keeps its RC oscillator";
    const std::string journal = ReadText(dir.file("j.csv"));
    // The guard has its own step in the journal, so a refusal can be told from a failed write. For
    // the second chip check-clock=ok stands directly before write-config=ok, which also shows the
    // order of the two steps.
    EXPECT_NE(journal.find("check-clock=refused"), std::string::npos) << journal;
    EXPECT_NE(journal.find(",fail,"), std::string::npos) << journal;
    EXPECT_NE(journal.find("check-clock=ok;write-config=ok,pass,"), std::string::npos) << journal;
}

// The guard's read: one programming session with the low byte (and an ЛМ101's signature).
TEST(CliClockGuard, ReadsTheChipsSettingInOneSession) {
    // The factory chip on its RC oscillator is refused a crystal, so the run ends right after the
    // guard's reading and the last packets on the bus belong to the guard.
    CliHarness cli;
    cli.adapter->insertChip(1);
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--write-config", "low=0xFF,high=0xD9"}), cli::kExitFailed);
    // Comparing the last three packets shows two things at once: the session is one enable, one
    // read and one leave, and nothing is sent after the refusal. The size is asserted first
    // because stepping back three places in a shorter list would go before its beginning.
    const std::vector<link::CommandPacket> writes = cli.bus.writes();
    // After the selection's clocks and core mode: enable, low byte, leave; nothing else.
    ASSERT_GE(writes.size(), 3u);
    EXPECT_EQ(std::vector<link::CommandPacket>(writes.end() - 3, writes.end()),
              (std::vector<link::CommandPacket>{link::packets::ProgrammingEnable(), link::packets::ReadLowConfigByte(),
                                                link::packets::LeaveProgramming()}));
}

// A board that runs the chip from its crystal keeps it: no --allow-clock-change for a routine job.
TEST(CliClockGuard, ACrystalBoardThatKeepsItsCrystalIsProgrammed) {
    // Both jobs go from one crystal setting to another, 0xBF to 0xFF and 0xBF to 0xBA. The chip
    // already answers from the board's crystal, which proves that the signal is there, so the kind
    // of clock isn't a reason to refuse.
    const struct {
        std::string name;
        std::vector<std::string> arguments;
    } cases[] = {
        {"the whole chip from its ELF file (low fuse 0xFF)",
         {"--chip", "atmega128", "--program", kFirmware + "whole-chip-atmega128.elf"}},
        {"another crystal range", {"--chip", "atmega128", "--write-config", "low=0xBA,high=0x99,ext=0xFF"}},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(3);
        chip.setConfigByte(ConfigByte::Low, 0xBF); // crystal 3.0 - 8.0 MHz
        // The simulated board gives the chip 8 MHz. Its setting takes the clock from outside, so
        // without this it would have nothing to run from.
        cli.adapter->putOnBoard(8'000'000);
        EXPECT_EQ(cli.run(c.arguments), cli::kExitOk) << c.name << "\n" << cli.err.str();
        // The option is named in refusals and in the notice of a write made in spite of one, so
        // its absence shows that the guard had no objection at all. The next check makes sure the
        // setting was really written and not skipped.
        EXPECT_FALSE(cli.errHas("--allow-clock-change")) << c.name << "\n" << cli.err.str();
        EXPECT_TRUE(WroteConfig(cli.bus)) << c.name;
    }
}

// --board-clock says what the board gives XTAL1: a kind that clock drives is written, at an ISP
// clock that suits it.
TEST(CliClockGuard, BoardClockLetsAKindItDrivesBeWritten) {
    {
        // The same change from RC to crystal is refused on a board by default; here the stated 8
        // MHz answers the question of whether XTAL1 has a signal. A quarter of 8 MHz is 2 MHz,
        // well above the ISP clock.
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(1); // RC 1 MHz
        cli.adapter->putOnBoard(8'000'000);
        EXPECT_EQ(cli.run({"--chip", "atmega16", "--board-clock", "8M", "--write-config", "low=0xFF,high=0xD9"}),
                  cli::kExitOk)
            << cli.err.str();
        EXPECT_EQ(chip.configByte(ConfigByte::Low), 0xFF);
    }
    {
        // Here the kind of clock suits the setting but the speed doesn't. A quarter of 2 MHz is
        // 500 kHz, so ISP at 1 MHz is too fast for the chip after the write, and the message
        // offers 250 kHz.
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(1);
        chip.setConfigByte(ConfigByte::Low, 0xE4); // RC 8 MHz, so that 1 MHz works now
        EXPECT_EQ(cli.run({"--chip", "atmega16", "--isp", "1M", "--board-clock", "2M", "--write-config",
                           "low=0xFF,high=0xD9"}),
                  cli::kExitFailed);
        EXPECT_TRUE(cli.errHas("микросхема пойдёт от тактового сигнала платы 2МГц на XTAL1 (--board-clock), и "
                               "частота ISP 1МГц для неё слишком высока: подойдёт 250кГц или ниже (--isp 250кГц)"))
            << cli.err.str();
        EXPECT_EQ(chip.configByte(ConfigByte::Low), 0xE4);
    }
    {
        // Here the kind is wrong whatever the ISP clock: 0xE9 selects the low-frequency crystal
        // oscillator, which needs a 32 kHz watch crystal, and 8 MHz is no such signal.
        CliHarness cli;
        cli.adapter->insertChip(1);
        EXPECT_EQ(cli.run({"--chip", "atmega16", "--board-clock", "8M", "--write-config", "low=0xE9,high=0xD9"}),
                  cli::kExitFailed);
        EXPECT_TRUE(cli.errHas("тактовый сигнал платы 8МГц на XTAL1 (--board-clock) для этой настройки не подходит: "
                               "низкочастотному кварцевому генератору нужен часовой кварц 32кГц"))
            << cli.err.str();
    }
    // No chip is put in, because these runs must end on their arguments: first a value that is no
    // frequency, then a board clock given together with a chip in the socket, where there is no
    // board to supply it.
    CliHarness cli;
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--board-clock", "fast", "--erase"}), cli::kExitUsage);
    EXPECT_TRUE(cli.errHas("--board-clock ждёт частоту тактового сигнала платы до 32 МГц, например 8M или 32768"));
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--target", "socket", "--board-clock", "8M", "--erase"}),
              cli::kExitUsage);
}

// In the adapter's socket a setting that takes its clock from XTAL1 isn't a dead end, since the
// adapter's own CLK feeds that pin. The write therefore goes on, and the operator is told which
// clocks the next session needs. ISP at 5 kHz is asked for from the start because a quarter of 32
// kHz is just 8 kHz.
TEST(CliClockGuard, InTheSocketTheWriteGoesOnAndSaysWhatTheChipNeeds) {
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(1);
    // Asserted rather than expected: the session below means nothing unless this one left the chip
    // on its new setting.
    ASSERT_EQ(cli.run({"--chip", "atmega16", "--target", "socket", "--write-config", "low=0xE9,high=0xD9",
                       "--isp", "5кГц", "--verify-config"}),
              cli::kExitOk)
        << cli.err.str();
    EXPECT_TRUE(
        cli.errHas("--write-config: с настройкой тактирования «Внешний низкочастотный кварцевый "
                   "резонатор» микросхема берёт тактовый сигнал с вывода XTAL1, то есть с CLK адаптера: "
                   "дальше ей нужны CLK 32кГц и ISP не выше 5кГц (--clk 32кГц --isp 5кГц)"))
        << cli.err.str();
    EXPECT_EQ(chip.configByte(ConfigByte::Low), 0xE9);

    // The next session on the clocks the line named reads the chip.
    ASSERT_EQ(cli.run({"--chip", "atmega16", "--clk", "32кГц", "--isp", "5кГц", "--read-config"}),
              cli::kExitOk)
        << cli.err.str();
    EXPECT_EQ(cli.outLines().at(0), "config: low=0xE9,high=0xD9");
}

// The option turns the refusal into a notice: the reason is still printed, with an ending that
// says the setting is written because of the option. The cases repeat three changes that the guard
// refuses in the first test of this suite, so both outcomes are held against the same input.
TEST(CliClockGuard, AllowClockChangeWritesItAnyway) {
    const struct {
        std::string name;
        int chip;
        std::vector<std::string> arguments;
        // The low byte expected in the chip after the run. For the whole-chip case it comes from
        // the ELF file and not from the command line.
        std::uint8_t low;
    } cases[] = {
        {"a crystal on a board", 1, {"--write-config", "low=0xFF,high=0xD9"}, 0xFF},
        {"an older ЛМ101",
         0,
         {"--target", "socket", "--write-config", "low=0xE0,high=0xD9"},
         0xE0},
        {"the whole chip", 1, {"--program", kFirmware + "whole-chip-atmega16.elf"}, 0xFF},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(c.chip);
        if (c.chip == 0) {
            chip.setSignature({0x1E, 0x93, 0x07}); // an older revision
        }
        // The option goes before the case's own arguments, so it applies to writes named after it.
        std::vector<std::string> arguments = {"--chip", c.chip == 0 ? "ЛМ101" : "atmega16",
                                              "--allow-clock-change"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(cli.run(arguments), cli::kExitOk) << c.name << "\n" << cli.err.str();
        EXPECT_TRUE(cli.errHas("; записывается по --allow-clock-change")) << c.name << "\n" << cli.err.str();
        EXPECT_TRUE(WroteConfig(cli.bus)) << c.name;
        EXPECT_EQ(chip.configByte(ConfigByte::Low), c.low) << c.name;
    }
}

TEST(CliClockGuard, SettingsThatKeepTheChipAnsweringAreWritten) {
    // The loop reads these lists by position: element 1 is the chip's name and element 3 is
    // compared with "1M". A new run needs at least four elements and has to keep the name second.
    const std::vector<std::string> runs[] = {
        {"--chip", "atmega16", "--write-config", "low=0xE4,high=0xD9"}, // RC 8 MHz, ISP 125 kHz
        {"--chip", "atmega16", "--isp", "1M", "--write-config", "low=0xE4,high=0xD9"}, // 1 MHz < 1.94 MHz
        {"--chip", "ЛМ101", "--target", "socket", "--expect-signature", "1E9308", "--write-config",
         "low=0xE0,high=0xD9"}, // the revised ЛМ101 erases on any clock
        {"--chip", "ЛМ201", "--write-config", "0x1E"},
    };
    for (const auto& arguments : runs) {
        CliHarness cli;
        // Picks the simulated chip that matches the name: 1 for atmega16, 0 for ЛМ101, and 5 for
        // what remains, which here is ЛМ201. A run with another name would also get chip 5.
        sim::SimChip& chip = cli.adapter->insertChip(arguments[1] == "atmega16" ? 1
                                                     : arguments[1] == "ЛМ101"  ? 0
                                                                                : 5);
        if (arguments[1] == "ЛМ101") {
            // The last signature byte separates the revisions: 0x07 is refused elsewhere in this
            // suite for the same external clock setting, and 0x08 is allowed it.
            chip.setSignature({0x1E, 0x93, 0x08});
        }
        // True for the second run alone. Its limit comes from 8 MHz less 3 %, which is 7.76 MHz,
        // and a quarter of that is 1.94 MHz. On the factory 1 MHz setting the chip could not even
        // be read at this ISP clock.
        if (arguments[3] == "1M") {
            chip.setConfigByte(ConfigByte::Low, 0xE4); // already at 8 MHz, so this session answers at 1 MHz
        }
        EXPECT_EQ(cli.run(arguments), cli::kExitOk) << arguments.back() << "\n" << cli.err.str();
        EXPECT_FALSE(cli.errHas("--allow-clock-change")) << arguments.back() << "\n" << cli.err.str();
        EXPECT_TRUE(WroteConfig(cli.bus)) << arguments.back();
    }
}

// A wrong target is refused together with both allowed words, so a typing error can't silently
// choose one of them. --allow-clock-change is a plain switch, and giving it a value is a usage
// error too.
TEST(CliClockGuard, TargetTakesBoardOrSocket) {
    CliHarness cli;
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--target", "plate", "--erase"}), cli::kExitUsage);
    EXPECT_TRUE(
        cli.errHas("--target: board (микросхема на плате) или socket (микросхема в панельке адаптера)"))
        << cli.err.str();
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--allow-clock-change=yes", "--erase"}), cli::kExitUsage);
}

} // namespace
} // namespace strizh::clitest
