// A failure names its cause in the console's own words: an ISP clock too fast for the chip, a chip
// on fixed clocks that needs its board's clock, a cell that does not hold its value. Never the
// window's settings tab or menu.
#include "CliHarness.h"
#include "images/HexText.h"
#include "link/ClockCodes.h"
#include "link/Packets.h"
#include "link/Transactions.h"
#include "sim/SimChip.h"
#include "sim/Transcript.h"

namespace strizh::clitest {
namespace {

namespace packets = link::packets;
using sim::BulkStep;

constexpr int kAtmega16 = 1;
constexpr int kLm201 = 5;

// The last `count` bulk steps of the run.
std::vector<BulkStep> LastSteps(const sim::VirtualBus& bus, std::size_t count) {
    const std::vector<BulkStep> steps = bus.bulkSteps();
    return {steps.end() - static_cast<std::ptrdiff_t>(std::min(count, steps.size())), steps.end()};
}

std::vector<BulkStep> Exchange(const link::CommandPacket& packet, int timeoutMs) {
    return {sim::Write(packet, timeoutMs), sim::Read(timeoutMs)};
}

// The differing block read again at 5 кГц in a session of its own, then the ISP clock set back.
std::vector<BulkStep> RereadAtSlowest(std::uint16_t wordAddress, std::uint8_t ispBefore) {
    std::vector<BulkStep> steps;
    for (const link::CommandPacket& packet : {packets::SetIspClock(0xA7), packets::ProgrammingEnable(),
                                              packets::ReadFlashBlock(packets::kFlashLowBytes, wordAddress),
                                              packets::ReadFlashBlock(packets::kFlashHighBytes, wordAddress),
                                              packets::LeaveProgramming(), packets::SetIspClock(ispBefore)}) {
        for (const BulkStep& step : Exchange(packet, link::kTimeoutNormal)) {
            steps.push_back(step);
        }
    }
    return steps;
}

bool SaysAny(const CliHarness& cli, std::string_view text) {
    return cli.errHas(text) || cli.out.str().find(text) != std::string::npos;
}

TEST(CliFailureCause, ARefusedEnableFirstNamesTheIspClock) {
    CliHarness cli;
    cli.adapter->insertChip(kAtmega16); // RC 1 MHz: 500 kHz is twice its quarter
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--isp", "500кГц", "--signature"}), cli::kExitFailed);
    const std::string err = cli.err.str();
    const std::size_t causes = err.find("Возможные причины:\n");
    const std::size_t isp =
        err.find(" - частота ISP 500кГц может быть слишком высокой для собственного такта "
                 "микросхемы: подберите её по --isp auto, причину найдёт --diagnose;\n");
    const std::size_t noChip = err.find(" - отсутствие микросхемы;");
    ASSERT_NE(causes, std::string::npos) << err;
    ASSERT_NE(isp, std::string::npos) << err;
    // The first cause said.
    EXPECT_EQ(err.rfind('\n', isp - 1), causes + std::string("Возможные причины:").size()) << err;
    EXPECT_LT(isp, noChip);
    EXPECT_EQ(err.find("Установки"), std::string::npos) << err;
}

TEST(CliFailureCause, AChipOnFixedClocksNeedsItsBoardClock) {
    CliHarness cli;
    cli.adapter->insertChip(kLm201);
    cli.adapter->putOnBoard(100'000); // a quarter is 25 kHz: the fixed 62,5 kHz is far too fast
    EXPECT_EQ(cli.run({"--chip", "ЛМ201", "--signature"}), cli::kExitFailed);
    EXPECT_TRUE(cli.errHas(" - у ЛМ201 частоты программирования постоянны: микросхеме нужен тактовый сигнал "
                           "платы на XTAL1 не ниже 1МГц (в 16 раз выше частоты ISP 62,5кГц);"))
        << cli.err.str();
    EXPECT_FALSE(cli.errHas("--isp auto"));
}

TEST(CliFailureCause, AtTheSlowestClockThereIsNothingToSlowDown) {
    CliHarness cli; // no chip in the socket
    EXPECT_EQ(cli.run({"--chip", "atmega16", "--isp", "5кГц", "--signature"}), cli::kExitFailed);
    EXPECT_TRUE(cli.errHas(" - отсутствие микросхемы;")) << cli.err.str();
    EXPECT_FALSE(cli.errHas("частота ISP 5кГц может быть")) << cli.err.str();
}

TEST(CliFailureCause, ACellThatDoesNotHoldItsValueGetsNoClockAdvice) {
    CliHarness cli;
    TempDir dir;
    sim::SimChip& chip = cli.adapter->insertChip(kAtmega16);
    const std::vector<std::uint8_t> bytes = Pattern(1024, 0x11);
    std::copy(bytes.begin(), bytes.end(), chip.flash().begin());
    chip.wearFlashByte(0x1F0); // reads 00 through every erase
    const std::string file = dir.file("fw.hex");
    WriteHexFile(file, bytes);
    ASSERT_NE(bytes[0x1F0], 0x00);

    EXPECT_EQ(cli.run({"--chip", "atmega16", "--verify-flash", file}), cli::kExitFailed);
    EXPECT_TRUE(SaysAny(cli, "Ошибка сравнения по адресу: 1f0h")) << cli.err.str();
    EXPECT_TRUE(
        SaysAny(cli, "Микросхема не хранит значение по адресу 1f0h: на частоте ISP 5кГц прочитано снова 00 "
                     "вместо " +
                         images::FormatHexByte(bytes[0x1F0]) +
                         " (неисправная ячейка или запись, которая не прошла); частота ISP тут ни при "
                         "чём"))
        << cli.err.str();
    EXPECT_FALSE(SaysAny(cli, "--isp auto")) << cli.err.str();
    EXPECT_FALSE(SaysAny(cli, "Установки")) << cli.err.str();
    // Block 3 (128 bytes a block) is word address C0h; the run's ISP clock was 125 кГц.
    EXPECT_EQ(LastSteps(cli.bus, 12), RereadAtSlowest(0x00C0, 0xA5));
}

TEST(CliFailureCause, AByteThatReadsRightAtTheSlowestClockBlamesTheClock) {
    CliHarness cli;
    TempDir dir;
    sim::SimChip& chip = cli.adapter->insertChip(kAtmega16);
    chip.setRcDeviation(
        -0.03); // 970 kHz: 250 kHz is just past its quarter, about one byte in a hundred wrong
    const std::vector<std::uint8_t> bytes = Pattern(16384, 0x23);
    std::copy(bytes.begin(), bytes.end(), chip.flash().begin());
    const std::string file = dir.file("fw.hex");
    WriteHexFile(file, bytes);

    EXPECT_EQ(cli.run({"--chip", "atmega16", "--isp", "250кГц", "--verify-flash", file}), cli::kExitFailed);
    EXPECT_TRUE(SaysAny(cli, "прочитано верно (")) << cli.err.str();
    EXPECT_TRUE(SaysAny(cli,
                        "): частота ISP 250кГц слишком высока для микросхемы — подберите её по --isp auto "
                        "(причину найдёт --diagnose)"))
        << cli.err.str();
    EXPECT_FALSE(SaysAny(cli, "не хранит значение")) << cli.err.str();
    EXPECT_FALSE(SaysAny(cli, "Установки")) << cli.err.str();
    const std::vector<BulkStep> last = LastSteps(cli.bus, 12);
    ASSERT_EQ(last.size(), 12u);
    EXPECT_EQ(last.front(), sim::Write(packets::SetIspClock(0xA7), link::kTimeoutNormal));
    EXPECT_EQ(last.back().call, sim::UsbCall::BulkRead);
    EXPECT_EQ(last[10], sim::Write(packets::SetIspClock(0xA4), link::kTimeoutNormal));
}

} // namespace
} // namespace strizh::clitest
