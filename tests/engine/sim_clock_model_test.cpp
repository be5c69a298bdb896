/*
 * Checks how the simulated ISP link depends on the ratio of ISP clock to chip clock, and how long
 * whole-chip operations take in simulated time. The rule tests set an ISP code, a CLK code and a
 * clock source, then repeat enables and signature reads to tell an exact link from a marginal or a
 * silent one. Wire sends the raw packets for them, while the tests of writing and timing go
 * through the engine on an OperationRig. Errors on a marginal link are random draws, so those
 * cases check bounds and not exact counts.
 */
#include "engine/support/ChipClock.h"
#include "engine/support/OperationRig.h"
#include "link/Packets.h"
#include "operations/FlashOperations.h"
#include "sim/VirtualBus.h"
#include "support/StrictBus.h"

#include <chrono>
#include <gtest/gtest.h>
#include <string>

namespace strizh::sim {
namespace {

namespace packets = link::packets;
using std::chrono::microseconds;

// The order matters: the index of a code here is also the index of its letter in the byIsp strings
// below.
constexpr std::uint8_t kIspCodes[] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7}; // 2 MHz .. 5 kHz
constexpr ChipKind kAvrChips[] = {ChipKind::Lm101, ChipKind::Atmega16, ChipKind::Atmega8535,
                                  ChipKind::Atmega128, ChipKind::Lm102};

// Raw libusb-0.1 calls on one adapter, without a transcript (the tables below send many).
struct Wire {
    explicit Wire(VirtualBus& onBus) : bus(onBus), adapter(bus.attachAdapter()) {
        bus.setRecording(false);
        handle = bus.open(bus.usbDevice(adapter));
        EXPECT_EQ(bus.setConfiguration(handle, 1), 0);
        EXPECT_EQ(bus.claimInterface(handle, 0), 0);
    }
    // One command, one reply, 64 bytes each. A chip that stays silent still yields a full reply,
    // so its failure shows only in the bytes and not in the transfer results.
    link::ReplyPacket exchange(const link::CommandPacket& packet) {
        EXPECT_EQ(bus.bulkWrite(handle, 2, reinterpret_cast<const char*>(packet.data()), 64, 30000), 64);
        link::ReplyPacket reply{};
        EXPECT_EQ(bus.bulkRead(handle, 0x81, reinterpret_cast<char*>(reply.data()), 64, 30000), 64);
        return reply;
    }
    void clocks(std::uint8_t isp, std::uint8_t clk) {
        exchange(packets::SetTargetClock(clk));
        exchange(packets::SetIspClock(isp));
    }
    // The second byte of the command AC 53 comes back first when the chip is in step with the
    // clock; any other value counts as refused.
    bool enable() { return exchange(packets::ProgrammingEnable())[0] == 0x53; }
    Signature signature() {
        const link::ReplyPacket reply = exchange(packets::ReadSignature());
        return {reply[0], reply[1], reply[2]};
    }

    // Has to be declared before adapter, whose initialiser already calls attachAdapter() through
    // this member.
    VirtualBus& bus;
    SimAdapter& adapter;
    usb_dev_handle* handle = nullptr;
};

// What 200 programming enables, each followed by a signature read, came to.
struct Tries {
    int enabled = 0;
    int exactSignatures = 0;
    int silentSignatures = 0; // 00 00 00
};

// A marginal link fails at random, so a single try would prove nothing. A refused enable skips the
// signature read, and so exactSignatures can never exceed enabled.
Tries Try(Wire& wire, Signature expected) {
    Tries tries;
    for (int i = 0; i < 200; ++i) {
        if (!wire.enable()) {
            continue;
        }
        ++tries.enabled;
        const Signature read = wire.signature();
        tries.exactSignatures += read == expected ? 1 : 0;
        tries.silentSignatures += read == Signature{} ? 1 : 0;
    }
    return tries;
}

// For each AVR chip, clock-source group and ISP clock: E exact, M marginal (enable refused some of
// the time, some signature bytes wrong), S silent (enable never echoes, signature 00 00 00).
TEST(SimIspRule, EveryAvrChipFollowsTheIspClockAsFarAsItsOwnClockAllows) {
    struct Case {
        const char* source;
        std::uint8_t low;
        std::uint8_t clk;
        const char* byIsp; // 2M 1M 500k 250k 125k 62.5k 5k
    };
    // Below 12 MHz the limit is a quarter of the chip clock: for 1 MHz that is 250 kHz, so 250k is
    // M, 500k is S and 125k is E. For 32 kHz it is 8 kHz, and only 5 kHz gets through. The two
    // rows with 0xE0 differ only in CLK, which moves the edge from 250 kHz to 1 MHz.
    const Case cases[] = {
        {"internal RC 1 MHz", 0xE1, 0xB1, "SSSMEEE"},
        {"internal RC 2 MHz", 0xE2, 0xB1, "SSMEEEE"},
        {"internal RC 4 MHz", 0xE3, 0xB1, "SMEEEEE"},
        {"internal RC 8 MHz", 0xE4, 0xB1, "MEEEEEE"},
        {"external clock from CLK 4 MHz", 0xE0, 0xB0, "SMEEEEE"},
        {"external clock from CLK 1 MHz", 0xE0, 0xB1, "SSSMEEE"},
        {"external RC from CLK 500 kHz", 0xE5, 0xB2, "SSSSMEE"},
        {"low-frequency crystal from CLK 32 kHz", 0xE9, 0xB5, "SSSSSSE"},
        {"crystal 3-8 MHz from CLK 2 MHz", 0xFF, 0xB4, "SSMEEEE"},
    };
    for (const ChipKind kind : kAvrChips) {
        for (const Case& c : cases) {
            for (std::size_t i = 0; i < std::size(kIspCodes); ++i) {
                SCOPED_TRACE(std::string(SiliconOf(kind).name) + ", " + c.source + ", ISP code " +
                             std::to_string(kIspCodes[i]));
                testing::StrictBus bus;
                Wire wire(bus);
                SimChip& chip = wire.adapter.insertChip(kind);
                chip.setConfigByte(ConfigByte::Low, c.low);
                // An inserted chip draws a deviation of up to three percent, which could turn an M
                // at the edge into an E. Zero keeps the ratio in the M columns at exactly 1.
                chip.setRcDeviation(0);
                wire.clocks(kIspCodes[i], c.clk);
                const Tries tries = Try(wire, chip.signature());
                switch (c.byIsp[i]) {
                case 'E':
                    EXPECT_EQ(tries.enabled, 200);
                    EXPECT_EQ(tries.exactSignatures, 200);
                    break;
                case 'M':
                    EXPECT_GT(tries.enabled, 0);
                    // Strict bounds on both sides: at least one enable gets through and at least
                    // one is refused. Of those that get through, some signatures must still be
                    // wrong.
                    EXPECT_LT(tries.enabled, 200);
                    EXPECT_GT(tries.exactSignatures, 0);
                    EXPECT_LT(tries.exactSignatures, tries.enabled);
                    break;
                default:
                    EXPECT_EQ(tries.enabled, 0);
                    // Read although no enable succeeded, to show that a silent chip gives zeros
                    // and not leftovers of an earlier reply.
                    EXPECT_EQ(wire.signature(), Signature{});
                }
            }
        }
    }
}

// The 8051 chips run from XTAL1 (here CLK) and follow ISP only below a sixteenth of it: SCK high
// and low at least eight oscillator periods each.
TEST(SimIspRule, EveryMcs51ChipFollowsTheIspClockBelowASixteenthOfItsClock) {
    struct Case {
        const char* source;
        std::uint8_t clk;
        const char* byIsp; // 2M 1M 500k 250k 125k 62.5k 5k
    };
    // A sixteenth of CLK is the M column: 250 kHz for 4 MHz, 125 kHz for 2 MHz, 62.5 kHz for 1
    // MHz. For 250 kHz it is about 15.6 kHz, which lies between two codes, so that row has no M.
    const Case cases[] = {
        {"CLK 4 MHz", 0xB0, "SSSMEEE"},
        {"CLK 2 MHz", 0xB4, "SSSSMEE"},
        {"CLK 1 MHz", 0xB1, "SSSSSME"},
        {"CLK 250 kHz", 0xB3, "SSSSSSE"},
    };
    for (const ChipKind kind : {ChipKind::Lm201, ChipKind::Lm202}) {
        for (const Case& c : cases) {
            for (std::size_t i = 0; i < std::size(kIspCodes); ++i) {
                SCOPED_TRACE(std::string(SiliconOf(kind).name) + ", " + c.source + ", ISP code " +
                             std::to_string(kIspCodes[i]));
                testing::StrictBus bus;
                Wire wire(bus);
                SimChip& chip = wire.adapter.insertChip(kind);
                // The adapter has to be put into 8051 mode before the first enable. No
                // configuration byte or RC deviation is set, since these chips take their clock
                // from CLK.
                wire.exchange(packets::SetCoreMode(chips::ChipFamily::Mcs51));
                wire.clocks(kIspCodes[i], c.clk);
                const Tries tries = Try(wire, chip.signature());
                switch (c.byIsp[i]) {
                case 'E':
                    EXPECT_EQ(tries.enabled, 200);
                    EXPECT_EQ(tries.exactSignatures, 200);
                    break;
                case 'M':
                    EXPECT_GT(tries.enabled, 0);
                    EXPECT_LT(tries.enabled, 200);
                    break;
                default:
                    EXPECT_EQ(tries.enabled, 0);
                    EXPECT_EQ(wire.signature(), Signature{});
                }
            }
        }
    }
    // The same edge asked of the rule directly: at the limit one byte in a hundred goes wrong, at
    // twice the limit nothing answers.
    EXPECT_EQ(JudgeIsp(chips::ChipFamily::Mcs51, 250'000, 4'000'000).byteErrorProbability, 0.01);
    EXPECT_EQ(JudgeIsp(chips::ChipFamily::Mcs51, 500'000, 4'000'000).link, IspLink::Silent);
}

// The edge: a factory chip at 250 kHz is exact only while its RC runs above nominal, and errs
// more the further the ISP clock is past the limit.
TEST(SimIspRule, TheMarginGrowsWithTheRatioAndTheRcDeviationDecides) {
    constexpr chips::ChipFamily kAvr = chips::ChipFamily::Avr;
    // 1.01 MHz puts the limit at 252.5 kHz, just above the ISP clock. At exactly 1 MHz the ratio
    // is 1, which already counts as marginal.
    EXPECT_EQ(JudgeIsp(kAvr, 250'000, 1'000'000 * 1.01).link, IspLink::Exact);
    EXPECT_EQ(JudgeIsp(kAvr, 250'000, 1'000'000).link, IspLink::Marginal);
    EXPECT_DOUBLE_EQ(JudgeIsp(kAvr, 250'000, 1'000'000).byteErrorProbability, 0.01);
    // The limit is 250 kHz, so 375 kHz is 1.5 times over it and errs ten times as often as the
    // limit itself. At twice the limit, 500 kHz, the link is silent.
    EXPECT_DOUBLE_EQ(JudgeIsp(kAvr, 375'000, 1'000'000).byteErrorProbability, 0.1);
    EXPECT_EQ(JudgeIsp(kAvr, 500'000, 1'000'000).link, IspLink::Silent);
    // From 12 MHz the limit is a sixth: 2 MHz is exact at 16 MHz, marginal at 12 MHz.
    EXPECT_EQ(JudgeIsp(kAvr, 2'000'000, 16'000'000).link, IspLink::Exact);
    // A sixth of 12 MHz is exactly 2 MHz, so the ratio is 1. By the quarter used for slower chips
    // the limit would be 3 MHz and this would be exact.
    EXPECT_EQ(JudgeIsp(kAvr, 2'000'000, 12'000'000).link, IspLink::Marginal);
    // A chip without a clock must come out silent, even at the slowest ISP clock.
    EXPECT_EQ(JudgeIsp(kAvr, 5'000, 0).link, IspLink::Silent);

    testing::StrictBus bus;
    Wire wire(bus);
    // At 250 kHz a chip two percent fast has a limit of 255 kHz and answers all 200 tries; one two
    // percent slow has 245 kHz and must miss some.
    for (const double deviation : {0.02, -0.02}) {
        SimChip& chip = wire.adapter.insertChip(ChipKind::Atmega16);
        chip.setRcDeviation(deviation);
        wire.clocks(0xA4, 0xB1);
        const Tries tries = Try(wire, chip.signature());
        EXPECT_EQ(tries.exactSignatures == 200, deviation > 0) << deviation;
    }
}

TEST(SimIspRule, EachChipsRcLiesWithinThreePercentAndTheSeedDrawsIt) {
    testing::StrictBus bus;
    SimAdapter& first = bus.attachAdapter();
    SimAdapter& second = bus.attachAdapter();
    double firstDeviations[8];
    for (double& deviation : firstDeviations) {
        // Every insertion makes a new chip with its own draw, even for the same kind in the same
        // adapter.
        deviation = first.insertChip(ChipKind::Atmega16).rcDeviation();
        EXPECT_LE(std::abs(deviation), 0.03);
    }
    EXPECT_NE(firstDeviations[0], firstDeviations[1]);
    EXPECT_NE(second.insertChip(ChipKind::Atmega16).rcDeviation(), firstDeviations[0])
        << "each adapter its own dice";
    // The first adapter was never seeded, yet seed 1 reproduces its first draw. Its random results
    // therefore repeat from run to run, which the marginal cases above depend on.
    second.setSeed(1);
    EXPECT_EQ(second.insertChip(ChipKind::Atmega16).rcDeviation(), firstDeviations[0]);
}

// A crystal setting on a board without a clock: no ISP clock and no CLK makes it answer; its
// internal RC would.
TEST(SimIspRule, AChipOnABoardWithoutAClockAnswersNothing) {
    constexpr std::uint8_t kClkCodes[] = {0xB0, 0xB1, 0xB2, 0xB3, 0xB4, 0xB5};
    for (const ChipKind kind : {ChipKind::Atmega16, ChipKind::Lm201}) {
        testing::StrictBus bus;
        Wire wire(bus);
        // On a board the chip's clock input belongs to the board and no longer to CLK; 0 means
        // that the board supplies none.
        wire.adapter.putOnBoard(0);
        SimChip& chip = wire.adapter.insertChip(kind);
        // 0xFF chooses a crystal on an AVR chip. 0x1E is the factory low byte of the 8051 chips,
        // which run from XTAL1 in any case.
        chip.setConfigByte(ConfigByte::Low, chip.silicon().isMcs51() ? 0x1E : 0xFF);
        wire.exchange(packets::SetCoreMode(chip.silicon().family));
        for (const std::uint8_t clk : kClkCodes) {
            for (const std::uint8_t isp : kIspCodes) {
                wire.clocks(isp, clk);
                EXPECT_FALSE(wire.enable()) << int(clk) << " " << int(isp);
                EXPECT_EQ(wire.signature(), Signature{});
            }
        }
        if (!chip.silicon().isMcs51()) {
            // The internal RC needs nothing from the board, so the same chip answers at 125 kHz,
            // under its limit of about 250 kHz.
            chip.setConfigByte(ConfigByte::Low, 0xE1);
            wire.clocks(0xA5, 0xB1);
            EXPECT_TRUE(wire.enable());
        }
    }
    testing::StrictBus bus;
    Wire wire(bus);
    wire.adapter.putOnBoard(8'000'000);
    wire.adapter.insertChip(ChipKind::Atmega16).setConfigByte(ConfigByte::Low, 0xFF);
    // The ISP clock is 1 MHz, under the 2 MHz limit of an 8 MHz chip. On CLK's 32 kHz the limit
    // would be 8 kHz and the enable would fail.
    wire.clocks(0xA2, 0xB5); // the board's 8 MHz, not CLK's 32 kHz
    EXPECT_TRUE(wire.enable());
}

TEST(SimIspRule, TheLowByteForAnExternalClockTakesEffectAtTheNextEnableAndRunsTheChipFromClk) {
    testing::StrictBus bus;
    Wire wire(bus);
    SimChip& chip = wire.adapter.insertChip(ChipKind::Atmega16);
    chip.setRcDeviation(0);
    wire.clocks(0xA5, 0xB5); // ISP 125 kHz, CLK 32 kHz: the factory RC does not care
    ASSERT_TRUE(wire.enable());
    // The new byte is stored at once, but the running chip keeps its clock source until it has
    // left programming mode and is enabled again. That is why the signature still reads correctly
    // before the leave and the enable fails after it.
    wire.exchange(packets::WriteLowConfigByte(0xE0)); // "Внешний тактовый сигнал"
    EXPECT_EQ(chip.configByte(ConfigByte::Low), 0xE0);
    EXPECT_EQ(wire.signature(), chip.signature()) << "still on its RC until the next reset";
    wire.exchange(packets::LeaveProgramming());
    EXPECT_FALSE(wire.enable()) << "now on CLK's 32 kHz";

    wire.clocks(0xA5, 0xB1); // CLK 1 MHz
    EXPECT_TRUE(wire.enable());
    EXPECT_EQ(wire.signature(), chip.signature());
    // Twice the 250 kHz limit of a 1 MHz chip is silent and not marginal, so one refused enable is
    // enough to decide. With CLK at 4 MHz the limit is 1 MHz, and the same ISP clock is exact.
    wire.clocks(0xA3, 0xB1); // ISP 500 kHz
    EXPECT_FALSE(wire.enable());
    wire.clocks(0xA3, 0xB0); // CLK 4 MHz
    EXPECT_TRUE(wire.enable());
    EXPECT_EQ(wire.signature(), chip.signature());
}

TEST(SimIspRule, UntilTheFirstClockCommandsTheAdapterRunsIsp125KhzAndClk1Mhz) {
    testing::StrictBus bus;
    Wire wire(bus);
    // The external clock setting makes the chip run from CLK, so chipClockHz() reports the
    // adapter's start-up CLK and not an RC with a deviation. 125 kHz lies under the limit of 250
    // kHz, so the enable is exact.
    wire.adapter.insertChip(ChipKind::Atmega16).setConfigByte(ConfigByte::Low, 0xE0);
    EXPECT_EQ(wire.adapter.ispClockHz(), 125'000u);
    EXPECT_EQ(wire.adapter.targetClockHz(), 1'000'000u);
    EXPECT_TRUE(wire.enable());
    EXPECT_EQ(wire.adapter.chipClockHz(), 1'000'000);
}

// A marginal write goes wrong in some bytes, and a read back at a sound clock shows it.
TEST(SimIspRule, AMarginalClockCorruptsSomeBytesWritten) {
    testing::OperationRig rig(1);
    rig.simChip().setRcDeviation(-0.02);
    ASSERT_TRUE(link::SetIspClock(rig.link, 0xA4)); // 250 kHz at 0.98 MHz: r ≈ 1.02
    std::vector<std::uint8_t> eeprom(512);
    for (int written = 0; written < 512; ++written) {
        // The value is the low byte of the address, so 0x100 holds 0 again.
        const auto value = static_cast<std::uint8_t>(written);
        // Up to three tries, as the marginal link refuses some enables; || stops at the first that
        // succeeds. Without a successful enable the write could be lost as a whole, which is not
        // the error counted here.
        ASSERT_TRUE(link::ProgrammingEnable(rig.link) || link::ProgrammingEnable(rig.link) ||
                    link::ProgrammingEnable(rig.link));
        link::WriteEepromByte(rig.link, static_cast<std::uint16_t>(written), value);
        eeprom[static_cast<std::size_t>(written)] = value;
    }
    // Looks at the cells directly, because an ISP read at this clock would add errors of its own.
    const auto stored = rig.simChip().eeprom();
    int wrong = 0;
    for (std::size_t i = 0; i < eeprom.size(); ++i) {
        wrong += stored[i] != eeprom[i] ? 1 : 0;
    }
    // At about one percent per byte, wrong data bytes alone come to about five in 512. The bounds
    // leave room for chance, but a link without errors or a badly broken one fails.
    EXPECT_GT(wrong, 0);
    EXPECT_LT(wrong, 30);
}

// What an operator waits for a whole ATmega128, by the timing table: the ISP bytes at the ISP
// clock, 5 ms per page write, and 1 ms of USB for every bulk call.
TEST(SimTime, AWholeAtmega128ReadAndWriteTakeWhatTheTableSays) {
    struct Case {
        std::uint8_t ispCode;
        microseconds perIspByte;
    };
    // Eight bits per byte: 64 µs at 125 kHz and 8 µs at 1 MHz.
    const Case cases[] = {{0xA5, microseconds(64)}, {0xA2, microseconds(8)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.ispCode));
        testing::OperationRig rig(3);
        // On its factory RC of about 1 MHz the chip would not answer an ISP clock of 1 MHz, so it
        // needs a faster clock for the second case.
        testing::SetChipClock(rig.adapter, 8);
        ASSERT_TRUE(link::SetIspClock(rig.link, c.ispCode));
        rig.bus.clearTranscript();
        const microseconds usbExchange{2000}; // the write's frame and the read's
        // An enable sends four ISP bytes. Leaving programming mode is charged for its USB
        // transfers alone.
        const microseconds enable = usbExchange + 4 * c.perIspByte;
        const microseconds leave = usbExchange;

        // Taken after the ISP clock has been set, so that exchange is not counted. It is the
        // adapter's simulated time, which is why the comparisons below can be exact.
        microseconds started = rig.adapter.clock().now();
        ASSERT_EQ(operations::ReadFlash(rig.link, rig.chip, rig.flash, rig.progress, rig.button).status,
                  operations::OperationStatus::Completed);
        // One enable, 131072 / 64 = 2048 block reads and one leave.
        ASSERT_EQ(rig.writes().size(), 1u + 2048u + 1u);
        // Each of the 64 bytes costs a four-byte ISP command. At 125 kHz a block takes 2000 +
        // 16384 = 18384 µs, and the whole chip about 37.7 s; at 1 MHz it is about 8.3 s.
        const microseconds block = usbExchange + 64 * 4 * c.perIspByte;
        EXPECT_EQ(rig.adapter.clock().now() - started, enable + 2048 * block + leave);

        testing::FillImage(rig.flash, 131072, "5A");
        rig.bus.clearTranscript();
        started = rig.adapter.clock().now();
        const operations::FlashWriteSwitches asShown{.imageWindowVisible = true};
        ASSERT_EQ(operations::WriteFlash(rig.link, rig.chip, rig.flash, rig.eeprom, asShown, rig.progress,
                                         {rig.button, rig.otherButton, rig.otherButton})
                      .status,
                  operations::OperationStatus::Completed);
        // 131072 / 256 = 512 pages of six commands each: the header, four data packets and the
        // page write.
        ASSERT_EQ(rig.writes().size(), 1u + 512u * 6u + 1u);
        // At 125 kHz this is 2000 for the header, 4 * 18384 for the data and 7256 for the write,
        // 82792 µs a page or about 42.4 s for the chip. At 1 MHz a page takes 25224 µs and the
        // chip about 12.9 s.
        const microseconds page = usbExchange                                            // header 48 40 03
                                  + 4 * (usbExchange + 64 * 4 * c.perIspByte)            // four data packets
                                  + usbExchange + 4 * c.perIspByte + microseconds(5000); // 4C 40 page
        EXPECT_EQ(rig.adapter.clock().now() - started, enable + 512 * page + leave);
    }
}

} // namespace
} // namespace strizh::sim
