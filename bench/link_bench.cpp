// The host's own cost of the link layer on the virtual bus with no latency: what the engine
// adds on top of the USB round trips it waits for.
#include "link/Connection.h"
#include "link/Transactions.h"
#include "report/OperatorLog.h"
#include "report/Prompt.h"
#include "sim/VirtualBus.h"

#include <benchmark/benchmark.h>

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

struct Bench {
    Bench() {
        bus.attachAdapter().insertChip(3); // ATmega128
        bus.setRecording(false);
        link::ConnectAdapter(link, prompt, false);
        (void)link::ProgrammingEnable(link);
    }
    sim::VirtualBus bus;
    NullLog log;
    NullPrompt prompt;
    link::AdapterLink link{bus, log};
};

void BM_OneTransaction(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        benchmark::DoNotOptimize(link::ReadLockBits(b.link));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OneTransaction);

// A whole ATmega128 Flash read: 1024 blocks of 64 words, low and high bytes.
void BM_2048BlockReads(benchmark::State& state) {
    Bench b;
    for (auto _ : state) {
        for (int block = 0; block < 1024; ++block) {
            const auto address = static_cast<std::uint16_t>(block * 64);
            benchmark::DoNotOptimize(link::ReadFlashBlock(b.link, 0x20, address));
            benchmark::DoNotOptimize(link::ReadFlashBlock(b.link, 0x28, address));
        }
    }
    state.SetItemsProcessed(state.iterations() * 2048);
}
BENCHMARK(BM_2048BlockReads)->Unit(benchmark::kMillisecond);

} // namespace
