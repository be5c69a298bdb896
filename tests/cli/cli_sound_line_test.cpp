// What a production line checks by default and a single run does not: the whole of each memory
// written, and the chip's signature against the catalogue before anything is written.
#include "CliHarness.h"
#include "ProgramRun.h"
#include "sim/ChipSilicon.h"
#include "sim/SimChip.h"

#include <deque>
#include <nlohmann/json.hpp>

namespace strizh::clitest {
namespace {

using nlohmann::json;

// The operator at the socket: a chip in the socket is taken out at a wait, and into an empty
// socket goes the next chip of the queue, made ready by its setup; with the queue empty the line
// is asked to stop.
struct Operator {
    using Setup = std::function<void(CliHarness&)>;

    explicit Operator(CliHarness& harness, std::deque<Setup> queue) : cli(harness), chips(std::move(queue)) {
        insertNext();
        cli.onSleep = [this] {
            if (cli.adapter->hasChip()) {
                cli.adapter->removeChip();
            } else if (!chips.empty()) {
                insertNext();
            } else {
                cli.stop = true;
            }
        };
    }

    void insertNext() {
        chips.front()(cli);
        chips.pop_front();
    }

    CliHarness& cli;
    std::deque<Setup> chips;
};

Operator::Setup Atmega16(std::function<void(sim::SimChip&)> change = {}) {
    return [change](CliHarness& cli) {
        sim::SimChip& chip = cli.adapter->insertChip(1);
        if (change) {
            change(chip);
        }
    };
}

// The actions text of each journal line.
std::vector<std::string> JournalActions(const std::string& path) {
    std::vector<std::string> actions;
    const std::vector<std::string> lines = CliHarness::Lines(std::ostringstream(ReadText(path)));
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string fields = lines[i];
        for (int skip = 0; skip < 3; ++skip) {
            fields = fields.substr(fields.find(',') + 1);
        }
        actions.push_back(fields.substr(0, fields.find(',')));
    }
    return actions;
}

// Whether a packet starting with these bytes went out.
bool Sent(const sim::VirtualBus& bus, std::vector<std::uint8_t> leading) {
    const std::vector<link::CommandPacket> writes = bus.writes();
    return std::any_of(writes.begin(), writes.end(), [&leading](const link::CommandPacket& packet) {
        return std::equal(leading.begin(), leading.end(), packet.begin());
    });
}

const std::vector<std::uint8_t> kChipErase = {0xAC, 0x80};
const std::vector<std::uint8_t> kLoadPage = {0x48, 0x40};
const std::vector<std::uint8_t> kReadSignature = {0x30, 0x00};

// Intel HEX records of `bytes` from `address` on (below 64 KiB).
std::string HexAt(std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    images::MemoryImage image;
    image.putBytes(0, bytes);
    std::string text;
    const std::string whole = images::FormatIntelHex(image, static_cast<int>(bytes.size()));
    // Each data record of the file from 0, moved to `address`: only its offset and sum change.
    for (const std::string& line : CliHarness::Lines(std::ostringstream(whole))) {
        std::string record = line.substr(0, line.find('\r'));
        if (record.size() < 11 || record.substr(7, 2) != "00") {
            continue;
        }
        const std::uint32_t at = std::stoul(record.substr(3, 4), nullptr, 16) + address;
        char head[10];
        std::snprintf(head, sizeof head, "%04X", at);
        record.replace(3, 4, head);
        unsigned sum = 0;
        for (std::size_t i = 1; i + 2 < record.size(); i += 2) {
            sum += static_cast<unsigned>(std::stoul(record.substr(i, 2), nullptr, 16));
        }
        char check[3];
        std::snprintf(check, sizeof check, "%02X", (256 - sum % 256) % 256);
        record.replace(record.size() - 2, 2, check);
        text += record + "\r\n";
    }
    return text + ":00000001FF\r\n";
}

struct SoundLine : ::testing::Test {
    void SetUp() override { WriteHexFile(dir.file("fw.hex"), Pattern(4096)); }

    TempDir dir;
    CliHarness cli;
};

// A Flash cell the erase cannot clear, outside the 4 KB file: the file's bytes all match.
TEST_F(SoundLine, AWornByteOutsideTheFileFailsALineThatListsNoCompare) {
    const auto worn = [](sim::SimChip& chip) { chip.wearFlashByte(0x3000); };
    Operator hands(cli, {Atmega16(), Atmega16(worn), Atmega16()});
    EXPECT_EQ(cli.run({"-c", "atmega16", "--repeat", "--journal", dir.file("j.csv"), "--erase",
                       "--write-flash", dir.file("fw.hex")}),
              cli::kExitFailed);
    const std::string ok = "check-signature=ok;erase=ok;write-flash=ok;verify-flash=ok";
    EXPECT_EQ(JournalActions(dir.file("j.csv")),
              (std::vector<std::string>{
                  ok, "check-signature=ok;erase=ok;write-flash=ok;verify-flash=mismatch@3000h", ok}));
    EXPECT_TRUE(cli.errHas("Итого: успешно 2, с ошибками 1"));
}

TEST_F(SoundLine, RangesStayChoosableAndSoDoesASingleRunsDefault) {
    const auto worn = [](sim::SimChip& chip) { chip.wearFlashByte(0x3000); };
    {
        Operator hands(cli, {Atmega16(worn)});
        EXPECT_EQ(cli.run({"-c", "atmega16", "--repeat", "--verify-mode", "ranges", "--journal",
                           dir.file("j.csv"), "--erase", "--write-flash", dir.file("fw.hex")}),
                  cli::kExitOk)
            << cli.err.str();
        EXPECT_EQ(
            JournalActions(dir.file("j.csv")),
            (std::vector<std::string>{"check-signature=ok;erase=ok;write-flash=ok;verify-flash=ok(ranges)"}));
    }
    cli.onSleep = {};
    cli.stop = false;
    cli.adapter->insertChip(1).wearFlashByte(0x3000);
    EXPECT_EQ(cli.run({"-c", "atmega16", "--erase", "--write-flash", dir.file("fw.hex"), "--verify-flash"}),
              cli::kExitOk)
        << "one chip without --repeat: the file's bytes after the erase, as before";
    EXPECT_EQ(cli.run({"-c", "atmega16", "--erase", "--write-flash", dir.file("fw.hex")}), cli::kExitOk);
    EXPECT_FALSE(cli.errHas("verify-flash")) << "nor is a compare added to a single run";
}

// The erase answers as usual and changes nothing: an old boot loader stays in the last kilobyte.
TEST_F(SoundLine, AnEraseThatDoesNotTakeFailsTheChip) {
    const auto stale = [](sim::SimChip& chip) {
        std::fill(chip.flash().end() - 1024, chip.flash().end(), 0x5A);
        chip.failErases();
    };
    Operator hands(cli, {Atmega16(stale)});
    EXPECT_EQ(cli.run({"-c", "atmega16", "--repeat", "--journal", dir.file("j.csv"), "--erase",
                       "--write-flash", dir.file("fw.hex"), "--verify-flash"}),
              cli::kExitFailed);
    EXPECT_EQ(
        JournalActions(dir.file("j.csv")),
        (std::vector<std::string>{"check-signature=ok;erase=ok;write-flash=ok;verify-flash=mismatch@3c00h"}));
}

TEST(SoundLineProgram, TheSimulatorsEraseThatDoesNotTakeIsFoundOnALine) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(4096));
    const ProgramRun run =
        RunProgram("--chip Atmega16 --simulate --simulate-erase-fails 2 --repeat --count 4 "
                   "--journal " +
                       dir.file("j.csv") + " --erase --write-flash " + dir.file("fw.hex"),
                   dir.file("err"));
    EXPECT_EQ(run.exitCode, 1) << ReadText(dir.file("err"));
    const std::vector<std::string> actions = JournalActions(dir.file("j.csv"));
    ASSERT_EQ(actions.size(), 4U) << ReadText(dir.file("j.csv"));
    EXPECT_EQ(actions[0], "check-signature=ok;erase=ok;write-flash=ok;verify-flash=ok");
    EXPECT_EQ(actions[1], "check-signature=ok;erase=ok;write-flash=ok;verify-flash=mismatch@3c00h");
    EXPECT_EQ(RunProgram("--chip Atmega16 --simulate-erase-fails 2 --erase", dir.file("err")).exitCode, 2);
}

// A line compares every memory it writes, right after the write: before a lock that forbids reading.
TEST_F(SoundLine, ACompareFollowsEachWriteThatHasNone) {
    WriteHexFile(dir.file("data.eep"), Pattern(64));
    Operator hands(cli, {Atmega16()});
    EXPECT_EQ(cli.run({"-c", "atmega16", "--repeat", "--journal", dir.file("j.csv"), "--erase",
                       "--write-flash", dir.file("fw.hex"), "--write-eeprom", dir.file("data.eep"),
                       "--verify-flash", "--write-lock", "0xFC"}),
              cli::kExitOk)
        << cli.err.str();
    EXPECT_EQ(JournalActions(dir.file("j.csv")),
              (std::vector<std::string>{
                  "check-signature=ok;erase=ok;write-flash=ok;write-eeprom=ok;verify-eeprom=ok;"
                  "verify-flash=ok;write-lock=ok"}));
}

// After this run's erase emptied the EEPROM (EESAVE unprogrammed) the write does not read it first:
// the whole compare that follows reads it once. With EESAVE programmed the write reads it as before.
TEST_F(SoundLine, TheEepromWriteSkipsItsReadAfterAnEraseThatEmptiedIt) {
    struct Case {
        std::uint8_t high;
        int blockReads; // EEPROM blocks of 64 bytes read in all
    };
    for (const Case c : {Case{0xD9, 8}, Case{0xD1, 16}}) {
        CliHarness line;
        WriteHexFile(dir.file("data.eep"), Pattern(64));
        Operator hands(line, {Atmega16([&c](sim::SimChip& chip) {
                           chip.setConfigByte(sim::ConfigByte::High, c.high);
                           std::fill(chip.eeprom().begin(), chip.eeprom().end(), 0x33);
                       })});
        EXPECT_EQ(line.run({"-c", "atmega16", "--repeat", "--erase", "--write-eeprom", dir.file("data.eep")}),
                  cli::kExitOk)
            << line.err.str();
        const std::vector<link::CommandPacket> writes = line.bus.writes();
        EXPECT_EQ(std::count_if(writes.begin(), writes.end(),
                                [](const link::CommandPacket& packet) { return packet[0] == 0xA0; }),
                  c.blockReads)
            << int{c.high};
    }
}

// The signature checked before the first erase or write, in a single run and on a line.
TEST_F(SoundLine, ASignatureOfNoChipOrOfAnotherChipStopsTheChipBeforeAnythingIsWritten) {
    struct Case {
        sim::Signature signature;
        const char* cause;
        const char* code;
    };
    const Case cases[] = {{{0x00, 0x00, 0x00}, "нет ответа", "no-answer"},
                          {{0xFF, 0xFF, 0xFF}, "нет ответа", "no-answer"},
                          {{0x1E, 0x97, 0x02}, "другая микросхема", "other-chip"},
                          {{0x1E, 0x93, 0x08}, "другая микросхема", "other-chip"}};
    for (const Case& c : cases) {
        sim::SimChip& chip = cli.adapter->insertChip(1);
        chip.setSignature(c.signature);
        chip.flash()[0] = 0x12;
        cli.bus.clearTranscript();
        EXPECT_EQ(cli.run({"-c", "atmega16", "--json", "--erase", "--write-flash", dir.file("fw.hex")}),
                  cli::kExitFailed);
        EXPECT_TRUE(cli.errHas(std::string("check-signature: ") + c.cause)) << cli.err.str();
        EXPECT_FALSE(Sent(cli.bus, kChipErase) || Sent(cli.bus, kLoadPage)) << "nothing erased or written";
        EXPECT_EQ(chip.flash()[0], 0x12);

        Operator hands(cli,
                       {Atmega16([&c](sim::SimChip& next) { next.setSignature(c.signature); }), Atmega16()});
        const std::string journal = dir.file(std::string(c.code) + std::to_string(c.signature[2]) + ".csv");
        EXPECT_EQ(cli.run({"-c", "atmega16", "--repeat", "--journal", journal, "--erase", "--write-flash",
                           dir.file("fw.hex")}),
                  cli::kExitFailed);
        EXPECT_TRUE(cli.errHas(std::string("Микросхема 1: с ошибками, БРАК: ") + c.cause)) << cli.err.str();
        EXPECT_EQ(JournalActions(journal),
                  (std::vector<std::string>{std::string("check-signature=") + c.code +
                                                ";erase=skipped;write-flash=skipped;verify-flash=skipped",
                                            "check-signature=ok;erase=ok;write-flash=ok;verify-flash=ok"}))
            << "the line goes on with the next chip";
        cli.onSleep = {};
        cli.stop = false;
    }
}

TEST_F(SoundLine, WhatTheCatalogueCheckLetsThroughAndWhatGoesWithoutIt) {
    // Bytes no catalogue chip reports are taken (an older ЛМ101's, a chip seen for the first time).
    sim::SimChip& chip = cli.adapter->insertChip(1);
    chip.setSignature({0x1E, 0x94, 0x7F});
    EXPECT_EQ(cli.run({"-c", "atmega16", "--erase", "--write-flash", dir.file("fw.hex")}), cli::kExitOk)
        << cli.err.str();
    EXPECT_TRUE(cli.errHas("Сигнатура микросхемы 1E 94 7F\n"));

    // Reads and compares write nothing and read no signature; --force and --expect-signature
    // replace the catalogue's check.
    chip.setSignature({0x1E, 0x97, 0x02});
    cli.bus.clearTranscript();
    EXPECT_EQ(cli.run({"-c", "atmega16", "--read-flash", dir.file("out.hex"), "--read-config"}),
              cli::kExitOk);
    EXPECT_FALSE(Sent(cli.bus, kReadSignature));
    EXPECT_EQ(cli.run({"-c", "atmega16", "--force", "--erase", "--write-flash", dir.file("fw.hex")}),
              cli::kExitOk);
    EXPECT_FALSE(cli.errHas("check-signature"));
    EXPECT_EQ(cli.run({"-c", "atmega16", "--expect-signature", "1E9702", "--erase", "--write-flash",
                       dir.file("fw.hex")}),
              cli::kExitOk);
    EXPECT_TRUE(cli.errHas("совпадает с ожидаемой"));
}

// 1E 93 08 is the revised ЛМ101's and the ATmega8535's: either is taken, both are named, and the
// erased value after this run's erase tells them apart.
TEST_F(SoundLine, TheSharedSignatureIsTakenForEitherAndTheEraseTellsThemApart) {
    WriteText(dir.file("small.hex"), HexAt(0x100, Pattern(1024)));
    for (const int index : {0, 2}) {
        cli.adapter->insertChip(index);
        EXPECT_EQ(cli.run({"-c", index == 0 ? "ЛМ101" : "Atmega8535", "--erase", "--write-flash",
                           dir.file("small.hex"), "--verify-flash"}),
                  cli::kExitOk)
            << cli.err.str();
        EXPECT_TRUE(cli.errHas("Сигнатура микросхемы 1E 93 08: ЛМ101 (новая ревизия) или Atmega8535\n"));
    }
    // An ЛМ101 (erased to 00) taken for an ATmega8535 (erased to FF).
    Operator hands(cli, {[](CliHarness& harness) { harness.adapter->insertChip(0); }});
    EXPECT_EQ(cli.run({"-c", "Atmega8535", "--repeat", "--json", "--journal", dir.file("j.csv"), "--erase",
                       "--write-flash", dir.file("small.hex")}),
              cli::kExitFailed);
    EXPECT_EQ(
        JournalActions(dir.file("j.csv")),
        (std::vector<std::string>{"check-signature=ok;erase=ok;write-flash=ok;verify-flash=other-chip@0h"}));
    EXPECT_TRUE(cli.errHas("verify-flash: другая микросхема: после стирания по адресу 0h байт 00 — стёртое "
                           "значение ЛМ101, а не Atmega8535"))
        << cli.err.str();
    bool named = false;
    for (const std::string& line : cli.outLines()) {
        const json event = json::parse(line);
        named =
            named || (event.value("action", "") == "chip" && event.value("cause", "") == "другая микросхема");
    }
    EXPECT_TRUE(named);
}

} // namespace
} // namespace strizh::clitest
