// The floor of an erase, write and verify job on the simulator's timing model: the modelled chip
// time of only the commands the data needs, sent straight over the link. One programming enable,
// the chip erase, each page that holds data loaded and written, each block that holds data read
// (low and high bytes), and the leave; no configuration read, no second enable, no blank page or
// block. The chip is an ATmega128 on its internal RC oscillator at 8 MHz (exactly nominal), the ISP
// clock 1 MHz; the image is the first BYTES of the pattern bench/verify-ranges/run writes.
// Prints the floor in microseconds, after checking that the chip holds the data.
// Run: build/bench/strizh_verify_floor BYTES
#include "../QuietSinks.h"
#include "chips/ChipModel.h"
#include "link/AdapterLink.h"
#include "link/Connection.h"
#include "link/Packets.h"
#include "link/Transactions.h"
#include "report/OperatorLog.h"
#include "report/Prompt.h"
#include "sim/SimChip.h"
#include "sim/VirtualBus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

using namespace strizh;

constexpr int kAtmega128 = 3;
constexpr std::uint8_t kRc8MHz = 0xE4;
constexpr std::uint8_t kIsp1MHz = 0xA2;

using Quiet = bench::QuietSinks;

} // namespace

int main(int argc, char** argv) {
    const int bytes = argc > 1 ? std::atoi(argv[1]) : 8192;
    const chips::ChipModel& chip = chips::chipAt(kAtmega128);
    if (bytes <= 0 || bytes > chip.flashBytes || bytes % 256 != 0) {
        std::fprintf(stderr, "BYTES: whole 256-byte pages, up to %d\n", chip.flashBytes);
        return 2;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    for (int a = 0; a < bytes; ++a) {
        data[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>((a * 7 + a / 256) % 251 + 1);
    }

    sim::VirtualBus bus;
    sim::SimAdapter& adapter = bus.attachAdapter();
    sim::SimChip& simChip = adapter.insertChip(kAtmega128);
    simChip.setConfigByte(sim::ConfigByte::Low, kRc8MHz);
    simChip.setRcDeviation(0);
    std::fill(simChip.flash().begin(), simChip.flash().end(), 0x00); // an old program everywhere
    Quiet quiet;
    link::AdapterLink link(bus, quiet);
    link::ConnectAdapter(link, quiet, false);
    link::SetCoreMode(link, chip.family);
    link::SetIspClock(link, kIsp1MHz);

    const auto started = adapter.clock().now();
    bool ok = link::ProgrammingEnable(link);
    ok = link::ChipErase(link, chip.chipCode) && ok;
    // The application pages from address 0, as the write sends them with the factory boot size.
    const chips::FlashPageRun run =
        chips::FlashPagePlan(chip, simChip.configByte(sim::ConfigByte::High)).front();
    for (int p = 0; p * run.pageBytes < bytes; ++p) {
        const auto page = std::span(data).subspan(static_cast<std::size_t>(p * run.pageBytes),
                                                  static_cast<std::size_t>(run.pageBytes));
        ok = static_cast<bool>(link::LoadFlashPage(link, run.pageLoadCode, page)) && ok;
        ok = link::WriteFlashPage(link, static_cast<std::uint16_t>(p)) && ok;
    }
    std::vector<std::uint8_t> read;
    for (int word = 0; 2 * word < bytes; word += link::kPacketBytes) {
        const auto address = static_cast<std::uint16_t>(word);
        const link::BlockReply low = link::ReadFlashBlock(link, link::packets::kFlashLowBytes, address);
        const link::BlockReply high = link::ReadFlashBlock(link, link::packets::kFlashHighBytes, address);
        ok = ok && low.received && high.received;
        for (int k = 0; k < link::kPacketBytes; ++k) {
            read.push_back(low.bytes[static_cast<std::size_t>(k)]);
            read.push_back(high.bytes[static_cast<std::size_t>(k)]);
        }
    }
    ok = link::LeaveProgramming(link) && ok;
    const auto floor = adapter.clock().now() - started;

    const bool holds = std::equal(data.begin(), data.end(), simChip.flash().begin()) && read == data &&
                       std::all_of(simChip.flash().begin() + bytes, simChip.flash().end(),
                                   [](std::uint8_t b) { return b == 0xFF; });
    if (!ok || !holds) {
        std::fprintf(stderr, "the floor's commands did not leave the data on the chip\n");
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(floor.count()));
    return 0;
}
