/*
 * Adds three simulator options to a Qt command line parser, reads them back into the struct's
 * chips and latency, and applies those to a bus and an adapter. AddOptions must come before the
 * parser processes the arguments, and read() after that; setUp() uses whatever has been read, or
 * the defaults.
 */
#include "app/DemoSimulator.h"

namespace strizh::app {
namespace {

// Spelled without dashes, as QCommandLineParser takes them.
const QString kConfig = QStringLiteral("simulate-config");
const QString kBoardClock = QStringLiteral("simulate-board-clock");
const QString kLatency = QStringLiteral("simulate-latency");
constexpr int kMostLatencyMs = 10000;

} // namespace

void DemoSimulator::AddOptions(QCommandLineParser& parser) {
    parser.addOptions({
        {kConfig,
         QStringLiteral("Конфигурационные байты каждой микросхемы: low=0xE4[,high=0xD9][,ext=0xFF], "
                        "у 8051 один байт (0x1E)."),
         QStringLiteral("байты")},
        {kBoardClock,
         QStringLiteral("Микросхема на плате с собственным тактовым сигналом (8M, 32768, ...) или без него "
                        "(none), а не в панельке адаптера."),
         QStringLiteral("частота")},
        {kLatency, QStringLiteral("Задержка каждой передачи USB, мс (до 10000)."), QStringLiteral("мс")},
    });
}

bool DemoSimulator::read(const QCommandLineParser& parser, bool mcs51, std::string& error) {
    // An option that was not given is skipped and leaves its setting unchanged.
    if (parser.isSet(kConfig) &&
        !sim::ParseSimulatedConfig(parser.value(kConfig).toStdString(), mcs51, chips, error)) {
        error = "--simulate-config " + error;
        return false;
    }
    if (parser.isSet(kBoardClock) &&
        !sim::ParseBoardClock(parser.value(kBoardClock).toStdString(), chips, error)) {
        error = "--simulate-board-clock " + error;
        return false;
    }
    if (parser.isSet(kLatency)) {
        // toInt returns 0 for text that is no number, so only the flag tells "abc" from a real 0.
        bool isNumber = false;
        const int milliseconds = parser.value(kLatency).toInt(&isNumber);
        if (!isNumber || milliseconds < 0 || milliseconds > kMostLatencyMs) {
            error = "--simulate-latency ждёт миллисекунды, до 10000";
            return false;
        }
        latency = std::chrono::milliseconds(milliseconds);
    }
    return true;
}

void DemoSimulator::setUp(sim::VirtualBus& bus, sim::SimAdapter& adapter) const {
    // The latency is set on the bus, not on this one adapter.
    bus.setTransferLatency(latency);
    chips.applyTo(adapter);
}

} // namespace strizh::app
