// strizh-cli writing and verifying a 128 KB image on a simulated ATmega128: the whole program run
// in-process (argument parsing, the HEX file read, connection, selection, write, verify), against
// the floor of transfers x latency that the USB round trips take by themselves.
#include "cli/CliPlan.h"
#include "cli/CliRun.h"
#include "images/IntelHexWriter.h"
#include "images/MemoryImage.h"
#include "sim/VirtualBus.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <unistd.h>

namespace {

using namespace strizh;

// A 128 KB image with no blank page, so that every one of the 512 pages is written.
class ImageFile {
  public:
    ImageFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "strizh-cli-bench-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
        images::MemoryImage image;
        for (std::uint32_t address = 0; address < 0x20000; ++address) {
            image.putByte(address, static_cast<std::uint8_t>((address * 7 + address / 256) % 251 + 1));
        }
        std::ofstream(path()) << images::FormatIntelHex(image, 0x20000);
    }
    ~ImageFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    [[nodiscard]] std::string path() const { return (dir_ / "image.hex").string(); }

  private:
    std::filesystem::path dir_;
};

// One run of `strizh-cli -q -c Atmega128 --write-flash FILE --verify-flash` on a fresh chip;
// returns the transfers it made.
int RunCli(const std::string& file, std::chrono::microseconds latency, bool record) {
    sim::VirtualBus bus;
    bus.attachAdapter().insertChip(3);
    bus.setRecording(record);
    bus.setTransferLatency(latency, sim::LatencyMode::Sleep);
    std::ostringstream out;
    std::ostringstream err;
    cli::CliEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    environment.usb = [&bus](const cli::CliPlan&) -> link::UsbApi& { return bus; };
    const int code =
        cli::RunCli({"-q", "-c", "Atmega128", "--write-flash", file, "--verify-flash"}, environment);
    if (code != cli::kExitOk) {
        throw std::runtime_error("strizh-cli failed: " + err.str());
    }
    return static_cast<int>(bus.bulkSteps().size());
}

double BareWaitSeconds(int transfers, std::chrono::microseconds latency) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < transfers; ++i) {
        std::this_thread::sleep_for(latency);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// state.range(0): latency per transfer in microseconds. Counters as in the engine's Flash
// benchmark: the floor, the wall time against it, the same number of bare sleeps against it, and
// the host's share (wall less bare sleeps) in percent of the floor.
void BM_CliWriteVerify128K(benchmark::State& state) {
    const ImageFile file;
    const auto latency = std::chrono::microseconds(state.range(0));
    const int transfers = RunCli(file.path(), std::chrono::microseconds(0), true);
    double wall = 0;
    double bareWaits = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(RunCli(file.path(), latency, false));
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
    if (floor > 0) {
        state.counters["floor_ms"] = floor * 1e3;
        state.counters["wall_vs_floor"] = wall / runs / floor;
        state.counters["bare_waits_vs_floor"] = bareWaits / runs / floor;
        state.counters["host_pct_of_floor"] = (wall - bareWaits) / runs / floor * 100;
    }
}
BENCHMARK(BM_CliWriteVerify128K)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_CliWriteVerify128K)->Arg(1000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
