// Gaps between two repaints of the main window, and between two moves of the progress bar,
// while an operation runs on the simulated adapter with 1 ms per transfer.
//
// A 5 ms timer asks the main window for a repaint; every paint of the window is timed. While
// the user-interface thread is blocked no paint happens, so the longest gap is the longest
// time the window stood frozen.
//
// The ЛМ201 erase has the reply to its extended erase held back 10 s (the simulator's slow reply).
//
// Usage: strizh_window_gaps [runs]   (QT_QPA_PLATFORM defaults to offscreen)
#include "PaintClock.h"
#include "app/Windows.h"
#include "images/IntelHexWriter.h"
#include "link/Packets.h"
#include "sim/VirtualBus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace strizh;
using bench::PaintClock;
using bench::Percentile;

namespace {

constexpr int kAtmega128 = 3;
constexpr int kLm201 = 5;

struct Gaps {
    std::vector<double> paint;
    std::vector<double> progress;
};

std::vector<double> Differences(const std::vector<double>& times) {
    std::vector<double> gaps;
    for (std::size_t i = 1; i < times.size(); ++i) {
        gaps.push_back(times[i] - times[i - 1]);
    }
    return gaps;
}

// One operation, started from the running event loop by a click on `buttonName`.
Gaps Measure(int chip, const char* buttonName,
             const std::function<void(sim::VirtualBus&, app::ProgramWindows&)>& prepare,
             std::chrono::milliseconds eraseHold = std::chrono::milliseconds(0)) {
    sim::VirtualBus bus;
    sim::SimAdapter& adapter = bus.attachAdapter();
    adapter.insertChip(chip);
    if (eraseHold.count() > 0) {
        // The reply to the 8051 extended erase comes that much later, in real time.
        adapter.clock().setMode(sim::ClockMode::Real);
        const link::CommandPacket extendedErase =
            link::packets::ExtendedErase(link::packets::ExtendedEraseForm::Mcs51First, 0);
        adapter.slowReply(eraseHold, {extendedErase.begin(), extendedErase.begin() + 4});
    }
    bus.setRecording(false);
    app::ProgramWindows windows(bus);
    windows.form1.show();
    windows.form1.selectChip(chip);
    prepare(bus, windows);
    bus.setTransferLatency(std::chrono::milliseconds(1));

    QElapsedTimer clock;
    clock.start();
    PaintClock paints(clock);
    windows.form1.installEventFilter(&paints);
    std::vector<double> moves;
    auto* bar = windows.form1.findChild<QProgressBar*>("ProgressBar1");
    QObject::connect(bar, &QProgressBar::valueChanged,
                     [&] { moves.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6); });
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { windows.form1.update(); });
    ticker.start(5);

    double started = 0;
    double ended = 0;
    QTimer::singleShot(50, [&] {
        started = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        windows.form1.findChild<QPushButton*>(buttonName)->click();
        ended = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        QTimer::singleShot(50, [] { QApplication::quit(); });
    });
    QApplication::exec();
    ticker.stop();
    windows.form1.removeEventFilter(&paints);

    // Gaps inside the operation, the first from its start and the last to its end.
    std::vector<double> during{started};
    for (double t : paints.times) {
        if (t > started && t < ended) {
            during.push_back(t);
        }
    }
    during.push_back(ended);
    std::vector<double> steps{started};
    for (double t : moves) {
        if (t > started && t < ended) {
            steps.push_back(t);
        }
    }
    return {Differences(during), Differences(steps)};
}

void Report(const char* name, const std::vector<Gaps>& runs) {
    std::vector<double> paint;
    std::vector<double> progress;
    std::string perRun;
    for (const Gaps& run : runs) {
        paint.insert(paint.end(), run.paint.begin(), run.paint.end());
        progress.insert(progress.end(), run.progress.begin(), run.progress.end());
        char text[64];
        std::snprintf(text, sizeof text, " %.0f/%.0f",
                      run.paint.empty() ? 0 : *std::max_element(run.paint.begin(), run.paint.end()),
                      run.progress.empty() ? 0 : *std::max_element(run.progress.begin(), run.progress.end()));
        perRun += text;
    }
    std::printf(
        "%-28s repaint gaps: n=%zu p99=%.1f ms max=%.1f ms | progress gaps: n=%zu p99=%.1f ms max=%.1f ms\n",
        name, paint.size(), Percentile(paint, 0.99),
        paint.empty() ? 0 : *std::max_element(paint.begin(), paint.end()), progress.size(),
        Percentile(progress, 0.99),
        progress.empty() ? 0 : *std::max_element(progress.begin(), progress.end()));
    std::printf("%-28s maxima per run (repaint/progress, ms):%s\n", "", perRun.c_str());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication application(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    QTemporaryDir dir;
    const std::string hexPath = dir.filePath(QStringLiteral("full.hex")).toStdString();
    {
        images::MemoryImage image;
        const int bytes = chips::chipAt(kAtmega128).flashBytes;
        for (int address = 0; address < bytes; ++address) {
            image.putByte(static_cast<std::uint32_t>(address), static_cast<std::uint8_t>(address * 7));
        }
        if (WriteIntelHex(image, hexPath, bytes)) {
            std::fprintf(stderr, "cannot write %s\n", hexPath.c_str());
            return 1;
        }
    }

    std::vector<Gaps> reads;
    std::vector<Gaps> writes;
    for (int run = 0; run < runs; ++run) {
        reads.push_back(Measure(kAtmega128, "Button5", [](sim::VirtualBus&, app::ProgramWindows&) {}));
        writes.push_back(Measure(kAtmega128, "Button3", [&](sim::VirtualBus&, app::ProgramWindows& windows) {
            windows.form1.flashImage().setFileName(hexPath);
            auto* verify = windows.form1.findChild<QAbstractButton*>("CheckBox9");
            verify->setChecked(true);
        }));
    }
    Report("ATmega128 Flash read", reads);
    Report("ATmega128 write + verify", writes);
    std::vector<Gaps> erases;
    for (int run = 0; run < runs; ++run) {
        erases.push_back(Measure(
            kLm201, "Button6", [](sim::VirtualBus&, app::ProgramWindows&) {}, std::chrono::seconds(10)));
    }
    Report("ЛМ201 erase held 10 s", erases);
    return 0;
}
