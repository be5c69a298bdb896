// How much a verify reads: the file's bytes after an erase in the same run, the whole memory
// otherwise, or what --verify-mode says; and how the run reports which it was.
#include "CliHarness.h"
#include "sim/ChipSilicon.h"
#include "sim/SimChip.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace strizh::clitest {
namespace {

using nlohmann::json;

// Intel HEX data records of `bytes` from `address` on (below 64 KiB), sixteen to a record.
std::string HexRecords(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i < bytes.size(); i += 16) {
        const std::size_t count = std::min<std::size_t>(16, bytes.size() - i);
        const auto at = static_cast<std::uint32_t>(address + i);
        std::vector<std::uint8_t> record = {static_cast<std::uint8_t>(count),
                                            static_cast<std::uint8_t>(at >> 8), static_cast<std::uint8_t>(at),
                                            0x00};
        record.insert(record.end(), bytes.begin() + static_cast<std::ptrdiff_t>(i),
                      bytes.begin() + static_cast<std::ptrdiff_t>(i + count));
        unsigned sum = 0;
        text += ":";
        for (const std::uint8_t byte : record) {
            char digits[3];
            std::snprintf(digits, sizeof digits, "%02X", byte);
            text += digits;
            sum += byte;
        }
        char check[3];
        std::snprintf(check, sizeof check, "%02X", (256 - sum % 256) % 256);
        text += check;
        text += "\r\n";
    }
    return text;
}

constexpr std::string_view kEndRecord = ":00000001FF\r\n";

// The first byte addresses of the Flash blocks an ATmega chip was asked for (the low-byte request
// of each block carries its word address).
std::vector<std::uint32_t> FlashBlocksRead(const sim::VirtualBus& bus) {
    std::vector<std::uint32_t> blocks;
    for (const link::CommandPacket& packet : bus.writes()) {
        if (packet[0] == 0x20) {
            blocks.push_back(2u * ((std::uint32_t{packet[1]} << 8) | packet[2]));
        }
    }
    return blocks;
}

std::vector<std::uint32_t> EepromBlocksRead(const sim::VirtualBus& bus) {
    std::vector<std::uint32_t> blocks;
    for (const link::CommandPacket& packet : bus.writes()) {
        if (packet[0] == 0xA0) {
            blocks.push_back((std::uint32_t{packet[1]} << 8) | packet[2]);
        }
    }
    return blocks;
}

std::vector<std::uint32_t> Blocks(std::uint32_t first, int count, std::uint32_t blockBytes) {
    std::vector<std::uint32_t> blocks;
    for (int i = 0; i < count; ++i) {
        blocks.push_back(first + static_cast<std::uint32_t>(i) * blockBytes);
    }
    return blocks;
}

// The result event of the action.
json Result(const CliHarness& cli, std::string_view action) {
    for (const std::string& line : cli.outLines()) {
        const json event = json::parse(line);
        if (event["event"] == "result" && event.value("action", "") == action) {
            return event;
        }
    }
    return {};
}

// The actions text of the one journal line.
std::string JournalActions(const std::string& path) {
    const std::vector<std::string> lines = CliHarness::Lines(std::ostringstream(ReadText(path)));
    if (lines.size() != 2) {
        return "journal lines: " + std::to_string(lines.size());
    }
    std::string fields = lines[1];
    for (int skip = 0; skip < 3; ++skip) {
        fields = fields.substr(fields.find(',') + 1);
    }
    return fields.substr(0, fields.find(','));
}

// An ATmega16 that still holds an old program beyond the new 4 KB file's end, its first 4 KB erased.
struct DirtyChip : ::testing::Test {
    void SetUp() override {
        const std::vector<std::uint8_t> old = Pattern(8192, 9);
        std::copy(old.begin() + 4096, old.end(), chip.flash().begin() + 4096);
        WriteHexFile(dir.file("new.hex"), fresh);
    }
    TempDir dir;
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(1);
    const std::vector<std::uint8_t> fresh = Pattern(4096);
};

TEST_F(DirtyChip, WithoutAnEraseTheWholeCompareFindsTheOldProgram) {
    const int code = cli.run({"-c", "atmega16", "--json", "--journal", dir.file("j.csv"), "--write-flash",
                              dir.file("new.hex"), "--verify-flash"});
    EXPECT_EQ(code, cli::kExitFailed);
    // The whole chip, then the differing block once more at the slowest ISP clock.
    std::vector<std::uint32_t> expected = Blocks(0, 128, 128);
    expected.push_back(0x1000);
    EXPECT_EQ(FlashBlocksRead(cli.bus), expected) << "the whole chip";
    const json result = Result(cli, "verify-flash");
    EXPECT_EQ(result["compare"], "whole");
    EXPECT_EQ(result["firstMismatch"], 0x1000);
    EXPECT_EQ(result["cause"], "cell");
    EXPECT_EQ(JournalActions(dir.file("j.csv")),
              "check-signature=ok;write-flash=ok;verify-flash=mismatch@1000h");
}

TEST_F(DirtyChip, AfterAnEraseOnlyTheBlocksWithDataAreReadAndCompared) {
    const int code = cli.run({"-c", "atmega16", "--json", "--journal", dir.file("j.csv"), "--erase",
                              "--write-flash", dir.file("new.hex"), "--verify-flash"});
    EXPECT_EQ(code, cli::kExitOk) << cli.err.str();
    EXPECT_EQ(FlashBlocksRead(cli.bus), Blocks(0, 32, 128));
    const json result = Result(cli, "verify-flash");
    EXPECT_EQ(result["compare"], "ranges");
    EXPECT_EQ(result["outcome"], "ok");
    EXPECT_EQ(result["blocksRead"], 32);
    EXPECT_EQ(result["blocks"], 128);
    EXPECT_EQ(JournalActions(dir.file("j.csv")),
              "check-signature=ok;erase=ok;write-flash=ok;verify-flash=ok(ranges)");
}

TEST_F(DirtyChip, TheLogLinesStayAndTheToolSaysWhichCompareItMade) {
    ASSERT_EQ(cli.run({"-c", "atmega16", "--erase", "--write-flash", dir.file("new.hex"), "--verify-flash"}),
              cli::kExitOk);
    const std::vector<std::string> lines = cli.errLines();
    const auto match = std::find(lines.begin(), lines.end(), "Совпадение");
    ASSERT_NE(match, lines.end()) << cli.err.str();
    ASSERT_NE(match + 1, lines.end());
    EXPECT_EQ(*(match + 1), "сравнивались только данные файла: 4096 байт, прочитано блоков 32 из 128");

    chip.flash()[0x1000] = 0x00; // an old byte again, now without an erase before the compare
    ASSERT_EQ(cli.run({"-c", "atmega16", "--verify-flash", dir.file("new.hex")}), cli::kExitFailed);
    EXPECT_TRUE(cli.errHas("Ошибка сравнения по адресу: 1000h\n"));
    EXPECT_TRUE(cli.errHas("сравнивалась вся память\n"));
}

TEST_F(DirtyChip, VerifyModeOverridesTheChoice) {
    // Asked for, ranges pass on the dirty chip without an erase: the user vouches for the rest.
    std::copy(fresh.begin(), fresh.end(), chip.flash().begin());
    EXPECT_EQ(cli.run({"-c", "atmega16", "--verify-mode=ranges", "--verify-flash", dir.file("new.hex")}),
              cli::kExitOk);
    EXPECT_EQ(FlashBlocksRead(cli.bus), Blocks(0, 32, 128));

    cli.bus.clearTranscript();
    EXPECT_EQ(cli.run({"-c", "atmega16", "--verify-mode", "whole", "--erase", "--write-flash",
                       dir.file("new.hex"), "--verify-flash"}),
              cli::kExitOk);
    EXPECT_EQ(FlashBlocksRead(cli.bus), Blocks(0, 128, 128));

    EXPECT_EQ(cli.run({"-c", "atmega16", "--verify-mode", "some", "--verify-flash", dir.file("new.hex")}),
              cli::kExitUsage);
    EXPECT_TRUE(cli.errHas("--verify-mode: ranges или whole"));
}

TEST_F(DirtyChip, ASecondFileThatDoesNotCoverTheFirstGetsTheWholeCompare) {
    WriteHexFile(dir.file("big.hex"), Pattern(8192, 9));
    const int code =
        cli.run({"-c", "atmega16", "--json", "--erase", "--write-flash", dir.file("big.hex"), "--write-flash",
                 dir.file("new.hex"), "--verify-flash", "--verify-flash", dir.file("big.hex")});
    EXPECT_EQ(code, cli::kExitFailed);
    EXPECT_EQ(Result(cli, "verify-flash")["compare"], "whole") << "the 4 KB after new.hex hold big.hex";
    EXPECT_EQ(Result(cli, "verify-flash")["firstMismatch"], 0) << "new.hex over big.hex without an erase";
}

// A file with a gap and data that starts mid-block, and a serial number outside its ranges.
TEST(CliVerifyRanges, CoversExactlyTheFileBytesAndTheSerialNumber) {
    TempDir dir;
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(1);
    WriteText(dir.file("gaps.hex"), HexRecords(0x150, Pattern(0x10, 1)) +
                                        HexRecords(0x1F0, Pattern(0x20, 2)) + std::string(kEndRecord));
    const int code =
        cli.run({"-c", "atmega16", "--json", "--journal", dir.file("j.csv"), "--serial", "0x1000:2:7",
                 "--erase", "--write-flash", dir.file("gaps.hex"), "--verify-flash"});
    EXPECT_EQ(code, cli::kExitOk) << cli.err.str();
    EXPECT_EQ(chip.flash()[0x1000], 7);
    EXPECT_EQ(FlashBlocksRead(cli.bus), (std::vector<std::uint32_t>{0x100, 0x180, 0x200, 0x1000}));
    EXPECT_EQ(Result(cli, "verify-flash")["bytesCompared"], 0x10 + 0x20 + 2);
    EXPECT_EQ(JournalActions(dir.file("j.csv")),
              "check-signature=ok;erase=ok;write-flash=ok;verify-flash=ok(ranges)");
}

// The EEPROM survives an erase while EESAVE is programmed: then the whole of it is compared.
TEST(CliVerifyRanges, EepromRangesOnlyWhenTheEraseEmptiedIt) {
    struct Case {
        std::uint8_t high;
        const char* compare;
        std::vector<std::uint32_t> blocks;
    };
    const Case cases[] = {{0xD9, "ranges", {0x40}}, {0xD1, "whole", Blocks(0, 8, 64)}};
    for (const Case& c : cases) {
        TempDir dir;
        CliHarness cli;
        cli.adapter->insertChip(1).setConfigByte(sim::ConfigByte::High, c.high);
        WriteText(dir.file("data.eep"), HexRecords(0x40, Pattern(16, 4)) + std::string(kEndRecord));
        ASSERT_EQ(cli.run({"-c", "atmega16", "--json", "--erase", "--write-eeprom", dir.file("data.eep"),
                           "--verify-eeprom"}),
                  cli::kExitOk)
            << cli.err.str();
        EXPECT_EQ(Result(cli, "verify-eeprom")["compare"], c.compare) << int{c.high};
        const std::vector<std::uint32_t> read = EepromBlocksRead(cli.bus);
        // The AVR write reads the EEPROM before it writes; the compare's reads follow.
        ASSERT_GE(read.size(), c.blocks.size());
        EXPECT_EQ(
            std::vector<std::uint32_t>(read.end() - static_cast<std::ptrdiff_t>(c.blocks.size()), read.end()),
            c.blocks)
            << int{c.high};
    }
}

// An older ЛМ101 off its internal RC oscillator sends no erase: nothing is known of the rest.
TEST(CliVerifyRanges, AnEraseThatWasNotSentDoesNotCount) {
    TempDir dir;
    CliHarness cli;
    sim::SimChip& chip = cli.adapter->insertChip(0);
    chip.setSignature(sim::kOlderLm101Signature);
    chip.setConfigByte(sim::ConfigByte::Low, 0xE0); // external clock
    chip.flash()[0x1800] = 0x5A;
    WriteHexFile(dir.file("small.hex"), Pattern(1024));
    const int code = cli.run(
        {"-c", "ЛМ101", "-k", "--json", "--erase", "--write-flash", dir.file("small.hex"), "--verify-flash"});
    EXPECT_EQ(code, cli::kExitFailed);
    EXPECT_EQ(Result(cli, "erase")["ok"], false);
    EXPECT_EQ(Result(cli, "verify-flash")["compare"], "whole");
    EXPECT_EQ(Result(cli, "verify-flash")["firstMismatch"], 0x1800);
}

} // namespace
} // namespace strizh::clitest
