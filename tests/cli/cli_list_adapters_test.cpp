// strizh-cli --list-adapters: every adapter with its position and identity, and whether a chip answers.
#include "CliHarness.h"

namespace strizh::clitest {
namespace {

using Lines = std::vector<std::string>;
// The empty braces zero the whole packet, so the bytes not listed are 0 in the comparison too. The
// list must not be longer than the packet, because std::copy does not check the room left.
link::CommandPacket Packet(std::initializer_list<std::uint8_t> leading) {
    link::CommandPacket packet{};
    std::copy(leading.begin(), leading.end(), packet.begin());
    return packet;
}

// Follows the identity of an adapter that has no serial number and is named by its bus and device.
// An adapter with a serial number is listed without it.
const std::string kBusAndDevice = "  (шина:устройство, действует до переподключения адаптера)";

// `out` is the whole expected standard output, line by line, so an extra or missing line fails the
// case as well as a wrong one.
struct ListCase {
    std::vector<std::string> arguments;
    Lines out;
};

TEST(CliListAdapters, TextAndJsonWithAndWithoutAChip) {
    const std::vector<ListCase> cases = {
        {{"--list-adapters"}, {"1  001:001" + kBusAndDevice, "2  LINE-B"}},
        {{"--list-adapters", "-c", "atmega16"},
         {"1  001:001" + kBusAndDevice + "  Atmega16: отвечает", "2  LINE-B  Atmega16: не отвечает"}},
        {{"--list-adapters", "--json"},
         {R"({"event":"adapter","index":1,"identity":"001:001","bySerialNumber":false,"bus":"001","device":"001"})",
          R"({"event":"adapter","index":2,"identity":"LINE-B","bySerialNumber":true,"bus":"001","device":"002"})"}},
        // Programming enable is the family's: an ATmega16 answers the ЛМ101's, an AVR one too.
        {{"--json", "--list-adapters", "--chip", "ЛМ101"},
         {R"({"event":"adapter","index":1,"identity":"001:001","bySerialNumber":false,"bus":"001","device":"001",)"
          R"("chip":"ЛМ101","opened":true,"answers":true})",
          R"({"event":"adapter","index":2,"identity":"LINE-B","bySerialNumber":true,"bus":"001","device":"002",)"
          R"("chip":"ЛМ101","opened":true,"answers":false})"}},
    };
    for (const ListCase& c : cases) {
        // A new harness for every case starts the bus again, so the adapters are 001 and 002 each
        // time.
        CliHarness cli;
        cli.adapter->insertChip(1); // an ATmega16 in the first socket, the second one empty
        cli.bus.setSerialNumber(cli.bus.attachAdapter(), "LINE-B");
        EXPECT_EQ(cli.run(c.arguments), cli::kExitOk) << cli.err.str();
        EXPECT_EQ(cli.outLines(), c.out) << c.arguments.back();
        EXPECT_EQ(cli.err.str(), "") << c.arguments.back();
    }
}

TEST(CliListAdapters, TheProbeChoosesTheChipThenAsksForProgrammingEnable) {
    CliHarness cli;
    cli.adapter->insertChip(1);
    sim::SimAdapter& second = cli.bus.attachAdapter();
    ASSERT_EQ(cli.run({"--list-adapters", "-c", "Atmega16"}), cli::kExitOk);
    const std::vector<link::CommandPacket> probe = {Packet({0xBB, 0xBB, 0xA5}), Packet({0xBB, 0xCC, 0xB1}),
                                                    Packet({0xEE, 0xEE, 0xEE, 0xEE}), Packet({0xAC, 0x53}),
                                                    Packet({0xAA, 0xAA})};
    // Both adapters must get the same five packets, although the second socket is empty: a chip
    // that does not answer does not shorten the probe.
    std::vector<link::CommandPacket> expected = probe;
    expected.insert(expected.end(), probe.begin(), probe.end());
    EXPECT_EQ(cli.bus.writes(), expected);
    // The list of writes does not tell which adapter got a packet, so the device numbers are taken
    // from the transcript, from its bulk writes alone.
    std::vector<sim::DeviceId> written;
    for (const sim::TranscriptEntry& entry : cli.bus.transcript()) {
        if (entry.call == sim::UsbCall::BulkWrite) {
            written.push_back(entry.device);
        }
    }
    // The first adapter is done before the second begins. Taking turns, as in 1, 2, 1, 2, would
    // fail here.
    EXPECT_EQ(written, (std::vector<sim::DeviceId>{1, 1, 1, 1, 1, 2, 2, 2, 2, 2}));
    EXPECT_FALSE(second.programmingMode());
}

TEST(CliListAdapters, AnAdapterThatWillNotOpenAndAnEmptyBus) {
    {
        CliHarness cli;
        // A refusal to open is told in the adapter's own line and leaves the exit code at success;
        // only a bus with no adapter at all changes the code.
        cli.bus.refuseOpen();
        EXPECT_EQ(cli.run({"--list-adapters", "-c", "Atmega16"}), cli::kExitOk);
        EXPECT_EQ(cli.outLines(), Lines{"1  001:001" + kBusAndDevice + "  не открывается"});
    }
    {
        CliHarness cli;
        cli.bus.detach(*cli.adapter);
        EXPECT_EQ(cli.run({"--list-adapters"}), cli::kExitNoAdapter);
        EXPECT_EQ(cli.errLines(), Lines{"strizh-cli: адаптеры 03EB:2050 не найдены"});
    }
    {
        CliHarness cli;
        // Listing does not combine with an action such as --erase, even when the chip is named.
        EXPECT_EQ(cli.run({"--list-adapters", "-c", "Atmega16", "--erase"}), cli::kExitUsage);
        EXPECT_TRUE(cli.errHas("--list-adapters только перечисляет адаптеры")) << cli.err.str();
    }
}

TEST(CliListAdapters, OneAdapterChosenByPositionOrIdentity) {
    TempDir dir;
    WriteHexFile(dir.file("fw.hex"), Pattern(16384));
    for (const std::string choice : {"2", "LINE-B"}) {
        CliHarness cli;
        cli.adapter->insertChip(1);
        sim::SimAdapter& second = cli.bus.attachAdapter();
        cli.bus.setSerialNumber(second, "LINE-B");
        // Both sockets hold a chip, so a run on the wrong adapter would also succeed. Only the
        // checks of the two Flash memories and of the journal tell them apart.
        second.insertChip(1);
        ASSERT_EQ(cli.run({"-c", "Atmega16", "--adapter", choice, "--journal", dir.file(choice + ".csv"),
                           "--write-flash", dir.file("fw.hex")}),
                  cli::kExitOk)
            << cli.err.str();
        // Pattern(1)[0] stands for the first byte of the 16384 written, so Pattern must begin the
        // same way for any length.
        EXPECT_EQ(second.chip().flash()[0], Pattern(1)[0]) << choice;
        // 0xFF is the erased state, so this check has a meaning only while the pattern's first
        // byte is something else.
        EXPECT_EQ(cli.adapter->chip().flash()[0], 0xFF) << "the first adapter's chip is untouched";
        // The row ends with the adapter's identity and four empty columns: database, pool, station
        // and job. Naming the journal after the choice gives each run a file of its own.
        EXPECT_TRUE(ReadText(dir.file(choice + ".csv")).ends_with(",LINE-B,,,,\n"))
            << ReadText(dir.file(choice + ".csv"));
    }
}

} // namespace
} // namespace strizh::clitest
