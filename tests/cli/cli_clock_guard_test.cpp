// No chip locked out by its clock setting: --write-config and --program judge a new low
// configuration byte before the chip is touched (--target, --allow-clock-change).
#include "CliHarness.h"
#include "sim/SimChip.h"

namespace strizh::clitest {
namespace {

using sim::ConfigByte;

const std::string kFirmware = std::string(STRIZH_TEST_DATA) + "/firmware/";

std::size_t PacketsSent(const sim::VirtualBus& bus) {
    return static_cast<std::size_t>(std::count_if(
        bus.transcript().begin(), bus.transcript().end(),
        [](const sim::TranscriptEntry& entry) { return entry.call == sim::UsbCall::BulkWrite; }));
}

bool WroteConfig(const sim::VirtualBus& bus) {
    for (const sim::TranscriptEntry& entry : bus.transcript()) {
        if (entry.call == sim::UsbCall::BulkWrite && entry.bytes.size() >= 2 && entry.bytes[0] == 0xAC &&
            (entry.bytes[1] == 0xA0 || entry.bytes[1] == 0xA8 || entry.bytes[1] == 0xA4)) {
            return true;
        }
    }
    return false;
}

TEST(CliClockGuard, ARefusedSettingLeavesTheChipUntouched) {
    const struct {
        std::string name;
        int chip;
        std::vector<std::string> arguments;
        std::string line;
    } cases[] = {
        {"a crystal on a board (the default target)",
         1,
         {"--write-config", "low=0xFF,high=0xD9"},
         "--write-config: настройка тактирования «Внешний кварцевый резонатор: 3.0 - 8.0 МГц» берёт "
         "тактовый сигнал с вывода XTAL1; на плате (--target board) программа не видит, есть ли там такой "
         "сигнал, а без него микросхема перестанет отвечать. Ничего не записано; записать всё равно: "
         "--allow-clock-change; микросхема в панельке адаптера: --target socket"},
        {"the .fuse section of --program",
         1,
         {"--program", kFirmware + "whole-chip-atmega16.elf"},
         "--program: настройка тактирования «Внешний кварцевый резонатор: 3.0 - 8.0 МГц» берёт тактовый "
         "сигнал с вывода XTAL1"},
        {"an ISP clock too fast for the slowest RC",
         1,
         {"--isp", "250кГц", "--target", "socket", "--write-config", "low=0xE1,high=0xD9"},
         "--write-config: с настройкой тактирования «Калиброванный внутренний RC-генератор: 1 МГц» "
         "микросхема пойдёт от внутреннего RC-генератора, не быстрее чем на 970кГц (на 3 % ниже номинала), "
         "и частота ISP 250кГц для неё слишком высока: подойдёт 125кГц или ниже (--isp 125кГц). Ничего не "
         "записано; записать всё равно: --allow-clock-change"},
        {"an ISP clock too fast for the socket's CLK",
         1,
         {"--target", "socket", "--clk", "500кГц", "--write-config", "low=0xE0,high=0xD9"},
         "микросхема пойдёт от CLK 500кГц на XTAL1, и частота ISP 125кГц для неё слишком высока: подойдёт "
         "62,5кГц или ниже (--isp 62,5кГц)"},
        {"an ЛМ101 of unknown revision leaving RC",
         0,
         {"--target", "socket", "--write-config", "low=0xE0,high=0xD9"},
         "--write-config: с настройкой тактирования «Внешний тактовый сигнал» ЛМ101 старой ревизии уходит с "
         "внутреннего RC-генератора и больше не стирается и не принимает биты защиты (ревизия не известна: "
         "если сигнатура микросхемы 1E 93 08, укажите --expect-signature 1E9308). Ничего не записано"},
        {"an older ЛМ101 by its expected signature",
         0,
         {"--target", "socket", "--expect-signature", "1E9307", "--write-config", "low=0xE0,high=0xD9"},
         "не принимает биты защиты. Ничего не записано"},
        // The first write moves the chip to 8 MHz RC; the second would take it to 1 MHz at ISP 1 MHz.
        {"a later write of the same pass",
         1,
         {"--isp", "1M", "--write-config", "low=0xE4,high=0xD9", "--write-config", "low=0xE1,high=0xD9"},
         "«Калиброванный внутренний RC-генератор: 1 МГц»"},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(c.chip);
        const std::uint8_t low = chip.configByte(ConfigByte::Low);
        std::vector<std::string> arguments = {"--chip", c.chip == 0 ? "ЛМ101" : "atmega16"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        EXPECT_EQ(cli.run(arguments), cli::kExitUsage) << c.name << "\n" << cli.err.str();
        EXPECT_TRUE(cli.errHas(c.line)) << c.name << "\n" << cli.err.str();
        // Refused before the adapter is even opened: no packet went out.
        EXPECT_EQ(PacketsSent(cli.bus), 0u) << c.name;
        EXPECT_EQ(chip.configByte(ConfigByte::Low), low) << c.name;
    }
}

TEST(CliClockGuard, InTheSocketTheWriteGoesOnAndSaysWhatTheChipNeeds) {
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(1);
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

TEST(CliClockGuard, AllowClockChangeWritesItAnyway) {
    const struct {
        std::string name;
        int chip;
        std::vector<std::string> arguments;
        std::uint8_t low;
    } cases[] = {
        {"a crystal on a board", 1, {"--write-config", "low=0xFF,high=0xD9"}, 0xFF},
        {"an ЛМ101 of unknown revision",
         0,
         {"--target", "socket", "--write-config", "low=0xE0,high=0xD9"},
         0xE0},
        {"the whole chip", 1, {"--program", kFirmware + "whole-chip-atmega16.elf"}, 0xFF},
    };
    for (const auto& c : cases) {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(c.chip);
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
    const std::vector<std::string> runs[] = {
        {"--chip", "atmega16", "--write-config", "low=0xE4,high=0xD9"}, // RC 8 MHz, ISP 125 kHz
        {"--chip", "atmega16", "--isp", "1M", "--write-config", "low=0xE4,high=0xD9"}, // 1 MHz < 1.94 MHz
        {"--chip", "ЛМ101", "--target", "socket", "--expect-signature", "1E9308", "--write-config",
         "low=0xE0,high=0xD9"}, // the revised ЛМ101 erases on any clock
        {"--chip", "ЛМ201", "--write-config", "0x1E"},
    };
    for (const auto& arguments : runs) {
        CliHarness cli;
        sim::SimChip& chip = cli.adapter->insertChip(arguments[1] == "atmega16" ? 1
                                                     : arguments[1] == "ЛМ101"  ? 0
                                                                                : 5);
        if (arguments[1] == "ЛМ101") {
            chip.setSignature({0x1E, 0x93, 0x08});
        }
        if (arguments[3] == "1M") {
            chip.setConfigByte(ConfigByte::Low, 0xE4); // already at 8 MHz, so this session answers at 1 MHz
        }
        EXPECT_EQ(cli.run(arguments), cli::kExitOk) << arguments.back() << "\n" << cli.err.str();
        EXPECT_FALSE(cli.errHas("--allow-clock-change")) << arguments.back() << "\n" << cli.err.str();
        EXPECT_TRUE(WroteConfig(cli.bus)) << arguments.back();
    }
}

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
