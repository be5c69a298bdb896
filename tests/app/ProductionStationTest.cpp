// The production window over a real station: a saved job run on four simulated adapters, every
// third chip faulty and the third adapter unplugged part-way. The tiles and the counters must
// agree with the journal the line kept.
#include "app/JobStationEngine.h"
#include "app/ProductionWindow.h"
#include "cli/CliRun.h"
#include "line/NamesAndValues.h"
#include "images/IntelHexWriter.h"
#include "images/MemoryImage.h"
#include "sim/line/SimulatedLine.h"

#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <fstream>
#include <memory>
#include <sstream>

using namespace strizh;

namespace {

constexpr int kChips = 12;

QString Text(QWidget& window, const QString& tile, const char* label) {
    QWidget* parent = tile.isEmpty() ? &window : window.findChild<QWidget*>(tile);
    return parent->findChild<QLabel*>(QString::fromLatin1(label))->text();
}

std::string SaveJob(const QTemporaryDir& dir) {
    std::vector<std::uint8_t> bytes(16 * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>((i * 7 + i / 256) % 251 + 1);
    }
    images::MemoryImage image;
    image.putBytes(0, bytes);
    const std::string firmware = dir.filePath(QStringLiteral("fw.hex")).toStdString();
    std::ofstream(firmware) << images::FormatIntelHex(image, static_cast<int>(bytes.size()));
    const std::string job = dir.filePath(QStringLiteral("board.json")).toStdString();
    std::ostringstream out;
    std::ostringstream err;
    cli::CliEnvironment environment;
    environment.out = &out;
    environment.err = &err;
    const int code = cli::RunCli({"--save-job", job, "-c", "Atmega16", "--erase", "--write-flash", firmware,
                                  "--verify-flash", "--serial", "0x3FF0:4:1000", "--journal",
                                  dir.filePath(QStringLiteral("line.csv")).toStdString(), "--count",
                                  std::to_string(kChips)},
                                 environment);
    if (code != 0) {
        qFatal("the job was not saved: %s", err.str().c_str());
    }
    return job;
}

} // namespace

class ProductionStationTest : public QObject {
    Q_OBJECT
  private slots:
    void fourSimulatedAdaptersOneFaultyChipOneUnplugged() {
        QTemporaryDir dir;
        const std::string job = SaveJob(dir);
        sim::SimulatedLineSettings settings;
        settings.chipIndex = *line::FindChip("Atmega16");
        settings.adapters = 4;
        settings.faultyEvery = 3;
        sim::SimulatedLine simulated(settings);
        simulated.bus().unplugAfterTransfers(400, simulated.bus().idOf(simulated.adapter(2)));
        line::LineEnvironment environment;
        environment.sleep = [](std::chrono::milliseconds, const std::string&) {}; // the operator is quick
        std::string error;
        const std::unique_ptr<line::JobStation> station =
            line::JobStation::Open(job, {}, simulated.usb(), environment, error);
        QVERIFY2(station != nullptr, error.c_str());
        station->setAfterWait([&simulated](const std::string& adapter) { simulated.operatorStep(adapter); });
        app::JobStationEngine engine(*station);
        app::ProductionWindow window(engine);
        QCOMPARE(window.windowTitle(), QStringLiteral("СТРИЖ — производство: board"));
        window.show();

        QTRY_VERIFY_WITH_TIMEOUT(window.exitCode().has_value(), 60000);
        QCOMPARE(*window.exitCode(), 1); // a chip failed and an adapter dropped out
        QCOMPARE(Text(window, QStringLiteral("tile2"), "state"), QStringLiteral("Адаптер отключён"));
        std::ifstream journal(dir.filePath(QStringLiteral("line.csv")).toStdString());
        int passed = 0;
        int failed = 0;
        for (std::string row; std::getline(journal, row);) {
            passed += row.find(",pass,") != std::string::npos ? 1 : 0;
            failed += row.find(",fail,") != std::string::npos ? 1 : 0;
        }
        QCOMPARE(Text(window, {}, "passed"), QString::number(passed));
        QCOMPARE(Text(window, {}, "failed"), QString::number(failed));
        QVERIFY(failed > 0 && passed > 0);
        QVERIFY(passed + failed <= kChips);
        // Every tile that did a failing chip last shows it in red words; the others their pass.
        for (const char* tile : {"tile0", "tile1", "tile3"}) {
            const QString state = Text(window, QString::fromLatin1(tile), "state");
            QVERIFY2(state == QStringLiteral("ГОДНА") || state == QStringLiteral("БРАК: сравнение Flash"),
                     qPrintable(state));
        }
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("stopButton"))->text(),
                 QStringLiteral("Закрыть"));
    }
};

std::unique_ptr<QObject> MakeProductionStationTest() {
    return std::make_unique<ProductionStationTest>();
}

#include "ProductionStationTest.moc"
