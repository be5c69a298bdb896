// Whole-chip Flash operations on ATmega128 through the virtual bus: the host's own time, first
// with no latency (pure engine and simulator overhead), then with 1 ms per transfer, roughly a
// full-speed USB round trip. The floor is transfers x latency; the counters give the measured
// time against it.
#include "images/MemoryImage.h"
#include "link/Connection.h"
#include "operations/FlashOperations.h"
#include "report/OperatorLog.h"
#include "report/ProgressSink.h"
#include "report/Prompt.h"
#include "sim/VirtualBus.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <ctime>
#include <thread>

namespace {

using namespace strizh;

class NullLog final : public report::OperatorLog {
  public:
    void clear() override {}
    void append(std::string_view) override {}
    void setColour(report::LogColour) override {}
};

class NullPrompt final : public report::Prompt {
  public:
    void showError(std::string_view) override {}
};

constexpr int kAtmega128 = 3;

struct FlashBench {
    FlashBench() {
        bus.attachAdapter().insertChip(kAtmega128);
        link::ConnectAdapter(link, prompt, false);
        // A full image with no blank page, so that every one of the 512 pages is sent.
        for (std::uint32_t a = 0; a < static_cast<std::uint32_t>(chip.flashBytes); ++a) {
            flash.putByte(a, static_cast<std::uint8_t>((a * 13 + 1) % 255));
        }
        images::SetExtent(flash, chip.flashBytes);
        flash.setEmpty(false);
    }

    operations::OperationResult write() {
        return operations::WriteFlash(link, chip, flash, eeprom,
                                      {.eraseFirst = false, .verifyAfter = true, .imageWindowVisible = true},
                                      progress, {button, button, button});
    }
    operations::OperationResult read() {
        return operations::ReadFlash(link, chip, readBack, progress, button);
    }

    // Bulk transfers of one run, counted with the transcript on.
    template <typename Run> int transfersOf(Run run) {
        bus.setRecording(true);
        bus.clearTranscript();
        run();
        const int transfers = static_cast<int>(bus.bulkSteps().size());
        bus.clearTranscript();
        bus.setRecording(false);
        return transfers;
    }

    sim::VirtualBus bus;
    NullLog log;
    NullPrompt prompt;
    link::AdapterLink link{bus, log};
    const chips::ChipModel& chip = chips::chipAt(kAtmega128);
    images::MemoryImage flash;
    images::MemoryImage eeprom;
    images::MemoryImage readBack;
    report::NoProgress progress;
    operations::NoButton button;
};

double ThreadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The same number of bare waits, without the engine: what the machine's sleeps cost by themselves.
double BareWaitSeconds(int transfers, std::chrono::microseconds latency) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < transfers; ++i) {
        std::this_thread::sleep_for(latency);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// state.range(0): latency per transfer in microseconds, slept by the bus. Counters: the floor
// (transfers x latency), the wall time against it, and the host's share: the wall time less the
// same number of bare waits, which takes out the machine's sleep granularity. The thread's CPU
// time is reported too.
template <typename Run> void Measure(benchmark::State& state, FlashBench& bench, Run run) {
    const int transfers = bench.transfersOf(run);
    const auto latency = std::chrono::microseconds(state.range(0));
    bench.bus.setTransferLatency(latency, sim::LatencyMode::Sleep);
    double wall = 0;
    double cpu = 0;
    double bareWaits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const double cpuStart = ThreadCpuSeconds();
        benchmark::DoNotOptimize(run());
        cpu += ThreadCpuSeconds() - cpuStart;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (latency.count() > 0) {
            state.PauseTiming();
            bareWaits += BareWaitSeconds(transfers, latency);
            state.ResumeTiming();
        }
    }
    const auto runs = static_cast<double>(state.iterations());
    const double floor = transfers * std::chrono::duration<double>(latency).count();
    state.counters["transfers"] = transfers;
    state.counters["host_cpu_ms"] = cpu / runs * 1e3;
    if (floor > 0) {
        state.counters["floor_ms"] = floor * 1e3;
        state.counters["wall_vs_floor"] = wall / runs / floor;
        state.counters["bare_waits_vs_floor"] = bareWaits / runs / floor;
        state.counters["host_pct_of_floor"] = (wall - bareWaits) / runs / floor * 100;
    }
}

void BM_Atmega128WriteWithVerify(benchmark::State& state) {
    FlashBench bench;
    Measure(state, bench, [&] { return bench.write(); });
}
BENCHMARK(BM_Atmega128WriteWithVerify)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Atmega128WriteWithVerify)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(3);

void BM_Atmega128Read(benchmark::State& state) {
    FlashBench bench;
    Measure(state, bench, [&] { return bench.read(); });
}
BENCHMARK(BM_Atmega128Read)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Atmega128Read)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
