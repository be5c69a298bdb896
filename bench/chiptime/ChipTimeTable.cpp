// The modelled time of a whole Flash write with verify on the simulated adapter, at every ISP
// clock, for a chip on its internal RC oscillator at 1 MHz and at 8 MHz: what an operator would
// wait on silicon, and how much of it is USB. Prints a Markdown table for bench/RESULTS.md.
// Run: build/bench/strizh_chip_times
#include "../QuietSinks.h"
#include "chips/ChipModel.h"
#include "images/MemoryImage.h"
#include "link/AdapterLink.h"
#include "link/ClockCodes.h"
#include "link/Connection.h"
#include "link/Transactions.h"
#include "operations/FlashOperations.h"
#include "report/OperatorLog.h"
#include "report/ProgressSink.h"
#include "report/Prompt.h"
#include "sim/CommandTiming.h"
#include "sim/VirtualBus.h"

#include <cstdio>
#include <string>

namespace {

using namespace strizh;

using Quiet = bench::QuietSinks;

// The outcome of one simulated write. When enabled is false the chip gave no answer, and main
// prints dashes instead of the two times. The elapsed time and the bulk call count cover the same
// stretch of work, so one can be set against the other.
struct Run {
    bool matched = false;
    bool enabled = false;
    std::chrono::microseconds chip{0};
    long bulkCalls = 0;
};

// Builds a new bus, adapter and chip for each call, so no clock setting or elapsed time carries
// over from one table row to the next.
Run WriteWithVerify(int chipIndex, std::uint8_t rcLow, std::uint8_t ispCode) {
    sim::VirtualBus bus;
    sim::SimAdapter& adapter = bus.attachAdapter();
    sim::SimChip& simChip = adapter.insertChip(chipIndex);
    simChip.setConfigByte(sim::ConfigByte::Low, rcLow);
    simChip.setRcDeviation(0); // exactly nominal: the figures do not depend on a draw
    Quiet quiet;
    link::AdapterLink link(bus, quiet);
    link::ConnectAdapter(link, quiet, false);
    const chips::ChipModel& chip = chips::chipAt(chipIndex);
    link::SetCoreMode(link, chip.family);
    link::SetIspClock(link, ispCode);

    images::MemoryImage flash;
    images::MemoryImage eeprom;
    for (int address = 0; address < chip.flashBytes; ++address) {
        // The address / 256 term keeps neighbouring 256-byte blocks different, because address * 7
        // alone repeats every 256 bytes. Address 0 gives 1, while address 256 gives 1794, stored
        // as 2.
        flash.putByte(static_cast<std::uint32_t>(address),
                      static_cast<std::uint8_t>(address * 7 + address / 256 + 1));
    }
    images::SetExtent(flash, chip.flashBytes);
    flash.setEmpty(false);

    // Connecting and setting the clocks have already left steps in the transcript. Clearing it
    // here, just before the start time is read, keeps them out of both the USB count and the time.
    bus.clearTranscript();
    const auto started = adapter.clock().now();
    const operations::FlashWriteSwitches switches{.verifyAfter = true, .imageWindowVisible = true};
    const operations::OperationResult result =
        operations::WriteFlash(link, chip, flash, eeprom, switches, quiet, {quiet, quiet, quiet});
    Run run;
    run.chip = adapter.clock().now() - started;
    run.bulkCalls = static_cast<long>(bus.bulkSteps().size());
    run.enabled = result.status != operations::OperationStatus::EnableRefused;
    // A write whose verify did not run, or gave no verdict, counts as not matched.
    run.matched = result.verify.has_value() && result.matched.value_or(false);
    return run;
}

// Turns microseconds into seconds with two decimals: 1,234,567 gives 1.23.
std::string Seconds(std::chrono::microseconds time) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f с", std::chrono::duration<double>(time).count());
    return text;
}

} // namespace

int main() {
    struct Chip {
        int index;
        const char* name;
    };
    struct Rc {
        std::uint8_t low;
        const char* name;
    };
    const Chip chipsToRun[] = {{1, "ATmega16"}, {3, "ATmega128"}};
    // The low four bits of the byte choose the RC frequency: 1 for 1 MHz, 4 for 8 MHz.
    const Rc clocks[] = {{0xE1, "RC 1 МГц"}, {0xE4, "RC 8 МГц"}};
    std::printf("| chip | chip clock | ISP | result | modelled write + verify | USB share |\n");
    std::printf("|---|---|---|---|---|---|\n");
    for (const Chip& chip : chipsToRun) {
        for (const Rc& rc : clocks) {
            for (const link::ClockItem& isp : link::kIspClockItems) {
                const Run run = WriteWithVerify(chip.index, rc.low, isp.code);
                // The refusal is tested first, because a refused run has matched false too and
                // would otherwise be reported as wrong bytes.
                const char* result = !run.enabled  ? "fails: no answer"
                                     : run.matched ? "exact"
                                                   : "fails: bytes wrong";
                // Each recorded bulk step is charged one USB frame.
                const auto usb = run.bulkCalls * sim::kUsbFrame;
                std::string time = run.enabled ? Seconds(run.chip) : "—";
                std::string share = "—";
                if (run.enabled) {
                    char text[64];
                    // The percentage divides raw counts, so kUsbFrame has to be in microseconds,
                    // as run.chip is.
                    std::snprintf(text, sizeof text, "%s (%.0f %%)", Seconds(usb).c_str(),
                                  100.0 * static_cast<double>(usb.count()) /
                                      static_cast<double>(run.chip.count()));
                    share = text;
                }
                std::printf("| %s | %s | %s | %s | %s | %s |\n", chip.name, rc.name,
                            std::string(isp.text).c_str(), result, time.c_str(), share.c_str());
            }
        }
    }
    return 0;
}
