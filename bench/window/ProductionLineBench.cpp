// The production window against strizh-cli on the same job: a gang of four simulated adapters with
// 1 ms per USB transfer, each chip erased, written and verified (ATmega16, 16 KiB), the simulated
// operator swapping at once. Runs alternate between the CLI and the window; each prints its wall
// time and chips per second, and the window's runs also the gaps between two of its repaints.
//
// A 5 ms timer asks the window for a repaint and every paint is timed, as for the main window: a
// long gap is a window that stood frozen.
//
// Then the window alone on sixteen adapters, the most a station has, for its repaint gaps with
// sixteen tiles changing at once.
//
// Usage: strizh_production_line [runs] [chips] [chips on 16]   (QT_QPA_PLATFORM defaults to offscreen)
#include "PaintClock.h"
#include "app/JobStationEngine.h"
#include "app/ProductionWindow.h"
#include "cli/CliRun.h"
#include "line/NamesAndValues.h"
#include "images/IntelHexWriter.h"
#include "images/MemoryImage.h"
#include "sim/line/SimulatedLine.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace strizh;
using bench::PaintClock;
using bench::Percentile;

namespace {

constexpr int kAdapters = 4;
constexpr int kMostAdapters = 16;
constexpr int kLatencyMs = 1;

sim::SimulatedLineSettings LineSettings(int adapters = kAdapters) {
    sim::SimulatedLineSettings settings;
    settings.chipIndex = *line::FindChip("Atmega16");
    settings.adapters = adapters;
    settings.latency = std::chrono::milliseconds(kLatencyMs);
    return settings;
}

double Seconds(std::chrono::steady_clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// The job every run takes: saved once, as an engineer would.
std::string SaveJob(const QTemporaryDir& dir, int chips) {
    const std::string firmware = dir.filePath("fw.hex").toStdString();
    std::vector<std::uint8_t> bytes(16 * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256) % 251 + 1);
    }
    images::MemoryImage image;
    image.putBytes(0, bytes);
    std::ofstream(firmware) << images::FormatIntelHex(image, static_cast<int>(bytes.size()));
    const std::string job = dir.filePath("bench.json").toStdString();
    std::ostringstream out;
    std::ostringstream err;
    cli::CliEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    const int code = cli::RunCli({"--save-job", job, "-c", "Atmega16", "--erase", "--write-flash", firmware,
                                  "--verify-flash", "--journal", dir.filePath("line.csv").toStdString(),
                                  "--count", std::to_string(chips)},
                                 environment);
    if (code != 0) {
        std::fprintf(stderr, "the job was not saved: %s\n", err.str().c_str());
        std::exit(1);
    }
    return job;
}

// strizh-cli --job on the gang, as main() runs it; the wall time of the whole run.
double RunCli(const std::string& job) {
    std::ostringstream out;
    std::ostringstream err;
    std::unique_ptr<sim::SimulatedLine> simulated;
    cli::CliEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    environment.usb = [&](const cli::CliPlan&) -> link::UsbApi& {
        simulated = std::make_unique<sim::SimulatedLine>(LineSettings());
        return simulated->usb();
    };
    environment.sleep = [&](std::chrono::milliseconds, const std::string& adapter) {
        simulated->operatorStep(adapter);
    };
    const auto started = std::chrono::steady_clock::now();
    const int code = cli::RunCli({"--job", job, "--gang", "-q"}, environment);
    const double seconds = Seconds(std::chrono::steady_clock::now() - started);
    if (code != 0) {
        std::fprintf(stderr, "the CLI's run failed (%d): %s\n", code, err.str().c_str());
    }
    return seconds;
}

struct WindowRun {
    double seconds = 0;
    std::vector<double> gaps;
};

// The production window on the same job; from its showing to the end of the run.
WindowRun RunWindow(const std::string& job, int adapters = kAdapters) {
    sim::SimulatedLine simulated(LineSettings(adapters));
    line::LineEnvironment environment;
    environment.sleep = [](std::chrono::milliseconds, const std::string&) {};
    std::string error;
    const std::unique_ptr<line::JobStation> station =
        line::JobStation::Open(job, {}, simulated.usb(), environment, error);
    if (!station) {
        std::fprintf(stderr, "the job did not open: %s\n", error.c_str());
        std::exit(1);
    }
    station->setAfterWait([&simulated](const std::string& adapter) { simulated.operatorStep(adapter); });
    app::JobStationEngine engine(*station);
    app::ProductionWindow window(engine);
    window.resize(1024, 768);
    QElapsedTimer clock;
    PaintClock paints(clock);
    window.installEventFilter(&paints);
    QTimer repaint;
    QObject::connect(&repaint, &QTimer::timeout, &window, [&window] { window.update(); });
    QTimer done;
    QObject::connect(&done, &QTimer::timeout, [&window] {
        if (window.exitCode()) {
            QApplication::exit(0);
        }
    });
    clock.start();
    const auto started = std::chrono::steady_clock::now();
    window.show();
    repaint.start(5);
    done.start(1);
    QApplication::exec();
    WindowRun run;
    run.seconds = Seconds(std::chrono::steady_clock::now() - started);
    for (std::size_t i = 1; i < paints.times.size(); ++i) {
        run.gaps.push_back(paints.times[i] - paints.times[i - 1]);
    }
    if (*window.exitCode() != 0) {
        std::fprintf(stderr, "the window's run failed (%d)\n", *window.exitCode());
    }
    return run;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const int chips = argc > 2 ? std::max(kAdapters, std::atoi(argv[2])) : 40;
    const int chipsOnAll = argc > 3 ? std::max(kMostAdapters, std::atoi(argv[3])) : 64;
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const std::string job = SaveJob(dir, chips);
    QTemporaryDir allDir;
    const std::string jobOnAll = SaveJob(allDir, chipsOnAll);

    std::vector<double> cli;
    std::vector<double> window;
    std::vector<double> gaps;
    std::vector<double> maxima;
    for (int run = 0; run < runs; ++run) {
        cli.push_back(RunCli(job));
        const WindowRun shown = RunWindow(job);
        window.push_back(shown.seconds);
        gaps.insert(gaps.end(), shown.gaps.begin(), shown.gaps.end());
        maxima.push_back(shown.gaps.empty() ? 0 : *std::max_element(shown.gaps.begin(), shown.gaps.end()));
        std::printf(
            "run %d: cli %.2f s (%.2f chips/s), window %.2f s (%.2f chips/s), repaint gap max %.1f ms\n",
            run + 1, cli.back(), chips / cli.back(), window.back(), chips / window.back(), maxima.back());
    }
    const double cliMedian = Percentile(cli, 0.5);
    const double windowMedian = Percentile(window, 0.5);
    std::printf("\n%d chips on %d adapters, %d runs each, alternating\n", chips, kAdapters, runs);
    std::printf("cli:    median %.2f s (%.2f chips/s), spread %.2f..%.2f s\n", cliMedian, chips / cliMedian,
                *std::min_element(cli.begin(), cli.end()), *std::max_element(cli.begin(), cli.end()));
    std::printf("window: median %.2f s (%.2f chips/s), spread %.2f..%.2f s\n", windowMedian,
                chips / windowMedian, *std::min_element(window.begin(), window.end()),
                *std::max_element(window.begin(), window.end()));
    std::printf("window throughput against the CLI's: %+.1f %%\n", (cliMedian / windowMedian - 1) * 100);
    std::printf("repaint gaps: p99 %.1f ms, max %.1f ms (%zu gaps)\n", Percentile(gaps, 0.99),
                gaps.empty() ? 0.0 : *std::max_element(gaps.begin(), gaps.end()), gaps.size());

    const WindowRun all = RunWindow(jobOnAll, kMostAdapters);
    std::printf("\n%d chips on %d adapters (window): %.2f s (%.2f chips/s)\n", chipsOnAll, kMostAdapters,
                all.seconds, chipsOnAll / all.seconds);
    std::printf("repaint gaps with %d tiles: p99 %.1f ms, max %.1f ms (%zu gaps)\n", kMostAdapters,
                Percentile(all.gaps, 0.99),
                all.gaps.empty() ? 0.0 : *std::max_element(all.gaps.begin(), all.gaps.end()), all.gaps.size());
    return 0;
}
