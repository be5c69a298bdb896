// A gang of four simulated adapters, each writing and verifying a 128 KB image on an ATmega128,
// against one adapter doing one chip, side by side in one run: with 1 ms per transfer, four chips
// should take little longer than one.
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
#include <unistd.h>

namespace {

using namespace strizh;

// A 128 KB image with no blank page, so that every one of the 512 pages is written.
class GangImageFile {
  public:
    GangImageFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "strizh-gang-bench-XXXXXX").string();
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
    ~GangImageFile() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    [[nodiscard]] std::string path() const { return (dir_ / "image.hex").string(); }

  private:
    std::filesystem::path dir_;
};

// strizh-cli writing and verifying the file on `adapters` fresh ATmega128s at once (a plain run
// for one adapter, --gang for more); returns the wall time in seconds.
double RunOn(int adapters, const std::string& file, std::chrono::microseconds latency) {
    sim::VirtualBus bus;
    for (int i = 0; i < adapters; ++i) {
        bus.attachAdapter().insertChip(3);
    }
    bus.setRecording(false);
    bus.setTransferLatency(latency, sim::LatencyMode::Sleep);
    std::ostringstream out;
    std::ostringstream err;
    cli::CliEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    environment.usb = [&bus](const cli::CliPlan&) -> link::UsbApi& { return bus; };
    std::vector<std::string> arguments = {"-q", "-c", "Atmega128", "--write-flash", file, "--verify-flash"};
    if (adapters > 1) {
        arguments.push_back("--gang");
    }
    const auto start = std::chrono::steady_clock::now();
    const int code = cli::RunCli(arguments, environment);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (code != cli::kExitOk) {
        throw std::runtime_error("strizh-cli failed: " + err.str());
    }
    return seconds;
}

// state.range(0): latency per transfer in microseconds. Each iteration runs one adapter with one
// chip, then the gang of four; the counters give both wall times, the gang's time against the
// single one (goal: at most 1.1) and the gang's throughput in chips per single-chip time.
void BM_GangOfFourAgainstOne128K(benchmark::State& state) {
    const GangImageFile file;
    const auto latency = std::chrono::microseconds(state.range(0));
    double one = 0;
    double four = 0;
    for (auto _ : state) {
        one += RunOn(1, file.path(), latency);
        four += RunOn(4, file.path(), latency);
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["one_chip_s"] = one / runs;
    state.counters["four_chips_s"] = four / runs;
    state.counters["four_vs_one"] = four / one;
    state.counters["throughput_x"] = 4 * one / four;
}
BENCHMARK(BM_GangOfFourAgainstOne128K)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_GangOfFourAgainstOne128K)
    ->Arg(1000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
