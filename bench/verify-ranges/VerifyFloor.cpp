// The floor of an erase, write and verify job on the simulator's timing model: the modelled chip
// time of only the commands the data needs, sent straight over the link. One programming enable,
// the chip erase (with the extended erase the chip needs), each page that holds data loaded and
// written, the blocks the compare must read, and the leave; no configuration read, no second
// enable, no blank page. The compare reads each block that holds data, or with `whole` every block
// of the chip (the floor of the whole compare). The image is the first BYTES of the pattern
// bench/verify-ranges/run writes.
// The chip: an ATmega128 (list position 3, the default) on its internal RC oscillator at 8 MHz
// (exactly nominal) with ISP 1 MHz; an ЛМ201 or ЛМ202 (5, 6) on its family's clocks, ISP 62,5 kHz
// and CLK 4 MHz. Prints the floor in microseconds, after checking that the chip holds the data.
// Run: build/bench/strizh_verify_floor BYTES [CHIP [whole]]
#include "../QuietSinks.h"
#include "chips/ChipModel.h"
#include "link/AdapterLink.h"
#include "link/ClockCodes.h"
#include "link/Connection.h"
#include "link/Transactions.h"
#include "operations/ChipMemoryReads.h"
#include "operations/ChipSelection.h"
#include "sim/SimChip.h"
#include "sim/VirtualBus.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace {

using namespace strizh;

constexpr int kAtmega128 = 3;
constexpr std::uint8_t kRc8MHz = 0xE4;
constexpr int kIsp1MHz = 1; // list item

using Quiet = bench::QuietSinks;

std::optional<link::packets::ExtendedEraseForm> FollowUp(const chips::ChipModel& chip) {
    switch (chip.eraseFollowUp) {
    case chips::EraseFollowUp::Mcs51First:
        return link::packets::ExtendedEraseForm::Mcs51First;
    case chips::EraseFollowUp::Mcs51Second:
        return link::packets::ExtendedEraseForm::Mcs51Second;
    case chips::EraseFollowUp::None:
    case chips::EraseFollowUp::RevisionRules:
        break;
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const int bytes = argc > 1 ? std::atoi(argv[1]) : 8192;
    const int chipIndex = argc > 2 ? std::atoi(argv[2]) : kAtmega128;
    const bool whole = argc > 3 && std::string_view(argv[3]) == "whole";
    if (chipIndex != kAtmega128 && chipIndex != 5 && chipIndex != 6) {
        std::fprintf(stderr, "CHIP: 3 (ATmega128), 5 (ЛМ201) or 6 (ЛМ202)\n");
        return 2;
    }
    const chips::ChipModel& chip = chips::chipAt(chipIndex);
    const chips::FlashPageRun run = chips::FlashPagePlan(chip, 0).front(); // none of these splits its Flash
    if (bytes <= 0 || bytes > chip.flashBytes || bytes % run.pageBytes != 0) {
        std::fprintf(stderr, "BYTES: whole %d-byte pages, up to %d\n", run.pageBytes, chip.flashBytes);
        return 2;
    }
    std::vector<std::uint8_t> data(static_cast<std::size_t>(bytes));
    for (int a = 0; a < bytes; ++a) {
        data[static_cast<std::size_t>(a)] = static_cast<std::uint8_t>((a * 7 + a / 256) % 251 + 1);
    }

    sim::VirtualBus bus;
    bus.setRecording(false);
    sim::SimAdapter& adapter = bus.attachAdapter();
    sim::SimChip& simChip = adapter.insertChip(chipIndex);
    if (!chip.isMcs51()) {
        simChip.setConfigByte(sim::ConfigByte::Low, kRc8MHz);
        simChip.setRcDeviation(0);
    }
    std::fill(simChip.flash().begin(), simChip.flash().end(), 0x00); // an old program everywhere
    Quiet quiet;
    link::AdapterLink link(bus, quiet);
    link::ConnectAdapter(link, quiet, false);
    link::SetCoreMode(link, chip.family);
    const operations::ClockChoice clocks =
        chip.isMcs51() ? operations::FamilyClocks(chip) : operations::ClockChoice{kIsp1MHz, 2};
    link::SetTargetClock(link, link::TargetClockCode(clocks.targetIndex));
    link::SetIspClock(link, link::IspClockCode(clocks.ispIndex));

    const auto started = adapter.clock().now();
    bool ok = link::ProgrammingEnable(link);
    ok = link::ChipErase(link, chip.chipCode) && ok;
    if (const auto followUp = FollowUp(chip)) {
        ok = link::ExtendedErase(link, *followUp, chip.chipCode) && ok;
    }
    for (int p = 0; p * run.pageBytes < bytes; ++p) {
        const auto page = std::span(data).subspan(static_cast<std::size_t>(p * run.pageBytes),
                                                  static_cast<std::size_t>(run.pageBytes));
        ok = static_cast<bool>(link::LoadFlashPage(link, run.pageLoadCode, page)) && ok;
        ok = link::WriteFlashPage(link, static_cast<std::uint16_t>(p)) && ok;
    }
    const int blockBytes = operations::FlashBlockBytes(chip);
    std::vector<int> blocks(static_cast<std::size_t>(whole ? operations::FlashBlockCount(chip)
                                                           : (bytes + blockBytes - 1) / blockBytes));
    std::iota(blocks.begin(), blocks.end(), 0);
    const operations::ChipBytes read = operations::ReadFlashBlocks(link, chip, blocks, quiet);
    ok = link::LeaveProgramming(link) && ok;
    const auto floor = adapter.clock().now() - started;

    const auto blank = [&](std::uint8_t b) { return b == chip.blankByte; };
    const bool holds = std::equal(data.begin(), data.end(), simChip.flash().begin()) &&
                       std::equal(data.begin(), data.end(), read.bytes.begin()) &&
                       std::all_of(simChip.flash().begin() + bytes, simChip.flash().end(), blank) &&
                       (!whole || std::all_of(read.bytes.begin() + bytes, read.bytes.end(), blank));
    if (!ok || !holds) {
        std::fprintf(stderr, "the floor's commands did not leave the data on the chip\n");
        return 1;
    }
    std::printf("%lld\n", static_cast<long long>(floor.count()));
    return 0;
}
