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

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QObject>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <array>
#include <fstream>
#include <memory>
#include <sstream>
#include <thread>
#include <unistd.h>

using namespace strizh;

namespace {

constexpr int kChips = 12;

// An empty tile searches the whole window, which suits the counters and the status; a name
// repeated in the tiles, such as state, needs the tile's own name. Neither lookup is checked, so a
// missing widget crashes the test program.
QString Text(QWidget& window, const QString& tile, const char* label) {
    QWidget* parent = tile.isEmpty() ? &window : window.findChild<QWidget*>(tile);
    return parent->findChild<QLabel*>(QString::fromLatin1(label))->text();
}

// Builds the job through the command line: writes the firmware, then runs RunCli with --save-job
// and returns the path of board.json. The firmware, the job and the journal line.csv all go into
// dir, so the caller must keep it alive while the job is used.
std::string SaveJob(const QTemporaryDir& dir, const std::vector<std::string>& more = {}, int chips = kChips) {
    std::vector<std::uint8_t> bytes(16 * 1024);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Gives values 1 to 251, so no byte equals 0xFF, which erased flash reads as, and flash
        // left unwritten cannot match. Byte 0 gives 1, byte 36 gives 252 % 251 + 1 = 2, and byte
        // 256 gives 1793 % 251 + 1 = 37.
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
    std::vector<std::string> arguments{"--save-job", job, "-c", "Atmega16", "--erase", "--write-flash", firmware,
                                       "--verify-flash", "--serial", "0x3FF0:4:1000", "--journal",
                                       dir.filePath(QStringLiteral("line.csv")).toStdString(), "--count",
                                       std::to_string(chips)};
    arguments.insert(arguments.end(), more.begin(), more.end());
    const int code = cli::RunCli(arguments, environment);
    // QVERIFY returns without a value, so it cannot be used in a function that returns the path;
    // qFatal ends the whole program instead, with the command's own error text.
    if (code != 0) {
        qFatal("the job was not saved: %s", err.str().c_str());
    }
    return job;
}

// A job opened on simulated adapters whose operator brings chip after chip, each wait `pause` long.
struct SimulatedStation {
    // A refused Open leaves station and engine null, so tests check engine first and print error.
    // The operator's callback holds this, so the object must stay where it was built.
    SimulatedStation(const std::string& job, int adapters, std::chrono::milliseconds pause = {})
        : simulated(Settings(adapters)) {
        environment.stationRenameAdvice = app::kWindowStationRenameAdvice;
        // The length the line asks for is ignored and pause is slept in its place. Zero, the
        // default, keeps a run quick; 5 ms slows one down for the test that needs it still going.
        environment.sleep = [pause](std::chrono::milliseconds, const std::string&) {
            std::this_thread::sleep_for(pause);
        };
        station = line::JobStation::Open(job, {}, simulated.usb(), environment, error);
        if (station) {
            station->setAfterWait([this](const std::string& adapter) { simulated.operatorStep(adapter); });
            engine = std::make_unique<app::JobStationEngine>(*station);
        }
    }
    // Static, since the constructor calls it while building simulated, the first member;
    // StoppedStation starts from the same settings. The chip must be the one SaveJob names, and
    // FindChip's result is used unchecked.
    static sim::SimulatedLineSettings Settings(int adapters) {
        sim::SimulatedLineSettings settings;
        settings.chipIndex = *line::FindChip("Atmega16");
        settings.adapters = adapters;
        return settings;
    }

    // The order of these members matters: they are destroyed from the last up, so the engine goes
    // before the station it was made on, and the station before the environment and the simulated
    // USB it was opened with.
    sim::SimulatedLine simulated;
    line::LineEnvironment environment;
    std::string error;
    std::unique_ptr<line::JobStation> station;
    std::unique_ptr<app::JobStationEngine> engine;
};

// The refusal's box, once it is up.
QMessageBox* RefusalBox() {
    // Found by its object name, so that another message box is not taken for it. A hidden box
    // counts as none, which lets one function wait both for the refusal to appear and for it to
    // go.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(widget);
            box != nullptr && box->isVisible() && box->objectName() == QStringLiteral("refusal")) {
            return box;
        }
    }
    return nullptr;
}

// A window whose run is refused before its first chip: no tile is left waiting for a chip; the
// box says why in words that name no option the window refuses; Enter closes it and the window,
// which ends with 2, as a job that cannot be opened does.
void ExpectRefusedWindow(app::ProductionWindow& window, app::StationEngine& engine, const QString& reason) {
    // The refusal comes from the run and not from opening, hence the long wait. The checks return
    // from this function only: a failure here marks the test failed, but the caller goes on with
    // its next line.
    QTRY_VERIFY_WITH_TIMEOUT(RefusalBox() != nullptr, 30000);
    QMessageBox* box = RefusalBox();
    QVERIFY(!window.isVisible());
    QVERIFY2(box->text().startsWith(QStringLiteral("Задание не открыть: ")), qPrintable(box->text()));
    QVERIFY2(box->text().contains(reason), qPrintable(box->text()));
    QVERIFY2(!box->text().contains(QStringLiteral("--")), qPrintable(box->text()));
    QCOMPARE(box->windowTitle(), QStringLiteral("СТРИЖ — производство"));
    QCOMPARE(window.exitCode(), 2);
    // The prefix "Задание не открыть: " is 20 characters long, so mid(20) leaves the reason alone,
    // which must be the engine's refusal word for word.
    QCOMPARE(QString::fromStdString(engine.refusal()), box->text().mid(20));
    QTest::keyClick(box, Qt::Key_Return);
    QTRY_VERIFY(RefusalBox() == nullptr);
    QVERIFY(!window.isVisible());
}

// A station whose line has stopped: every chip of the job done on two adapters, every third faulty.
struct StoppedStation {
    // The constructor only opens the job; the line runs when run() is called. A refused Open
    // leaves window null, so tests check it first.
    explicit StoppedStation(const std::string& job) : simulated(Settings()) {
        environment.sleep = [](std::chrono::milliseconds, const std::string&) {};
        station = line::JobStation::Open(job, {}, simulated.usb(), environment, error);
        if (station) {
            station->setAfterWait([this](const std::string& adapter) { simulated.operatorStep(adapter); });
            engine = std::make_unique<app::JobStationEngine>(*station);
            window = std::make_unique<app::ProductionWindow>(*engine);
        }
    }
    static sim::SimulatedLineSettings Settings() {
        sim::SimulatedLineSettings settings = SimulatedStation::Settings(2);
        settings.faultyEvery = 3;
        return settings;
    }
    // Runs the line to its end; false when it did not end.
    bool run() {
        window->show();
        return QTest::qWaitFor([this] { return window->exitCode().has_value(); }, 60000);
    }
    QPushButton& reportButton() { return *window->findChild<QPushButton*>(QStringLiteral("reportButton")); }
    QString said() { return window->findChild<QLabel*>(QStringLiteral("report"))->text(); }

    sim::SimulatedLine simulated;
    line::LineEnvironment environment;
    std::string error;
    std::unique_ptr<line::JobStation> station;
    std::unique_ptr<app::JobStationEngine> engine;
    std::unique_ptr<app::ProductionWindow> window;
};

QString Today() {
    return QDate::currentDate().toString(Qt::ISODate);
}

QStringList Reports(const QString& folder) {
    return QDir(folder).entryList({QStringLiteral("отчёт-*")}, QDir::Files);
}

} // namespace

// QTest calls each private slot as a test, and a slot ending in _data first, for the rows of its
// namesake. Each test saves its own job in its own temporary folder. Locals are declared from the
// simulation up to the window, so the window is destroyed before what it runs on.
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
        // Adapter 2 counted from 0 is the third one, whose tile is tile2. The 400 transfers must
        // run out before the job ends, or the drop-out text checked below would not appear.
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
        // Without this, an empty journal and two zero counters would agree and the comparison
        // would prove nothing.
        QVERIFY(failed > 0 && passed > 0);
        // An upper bound and not an equality: with one adapter dropping out part-way, the full 12
        // rows are not demanded.
        QVERIFY(passed + failed <= kChips);
        // Every tile that did a failing chip last shows it in red words; the others their pass.
        for (const char* tile : {"tile0", "tile1", "tile3"}) {
            // tile2 is not in the list, since it shows the drop-out checked above. Which adapter
            // gets a faulty chip last is not fixed, so either verdict is accepted.
            const QString state = Text(window, QString::fromLatin1(tile), "state");
            QVERIFY2(state == QStringLiteral("ГОДНА") || state == QStringLiteral("БРАК: сравнение Flash"),
                     qPrintable(state));
        }
        QCOMPARE(window.findChild<QPushButton*>(QStringLiteral("stopButton"))->text(),
                 QStringLiteral("Закрыть"));
    }

    // A lot of three good chips, counted from the station's journal: the window shows its identity and
    // counts the lot to its end, which is "Партия завершена"; the station opened again takes no chip
    // and says so.
    void aLotAcrossARestart() {
        QTemporaryDir dir;
        const std::string job = SaveJob(dir, {"--lot", "3"});
        {
            // The inner scope destroys the first window and station before the job is opened
            // again, so the second opening can know of the lot only from what is on disk.
            SimulatedStation opened(job, 2);
            QVERIFY2(opened.engine != nullptr, opened.error.c_str());
            app::ProductionWindow window(*opened.engine);
            QCOMPARE(Text(window, {}, "job"),
                     QStringLiteral("board · ") + QString::fromStdString(opened.station->shortIdentity()));
            QCOMPARE(opened.station->shortIdentity().size(), 8U);
            QCOMPARE(Text(window, {}, "lot"), QStringLiteral("0 из 3"));
            window.show();
            QTRY_VERIFY_WITH_TIMEOUT(window.exitCode().has_value(), 60000);
            QCOMPARE(*window.exitCode(), 0);
            QCOMPARE(Text(window, {}, "status"), QStringLiteral("Партия завершена"));
            QCOMPARE(Text(window, {}, "lot"), QStringLiteral("3 из 3"));
            QCOMPARE(Text(window, {}, "passed"), QStringLiteral("3"));
        }
        SimulatedStation again(job, 2);
        QVERIFY2(again.engine != nullptr, again.error.c_str());
        QVERIFY(again.station->lotComplete());
        // Taken after opening and before the window is shown, so that writes made by the opening
        // itself do not count; the same number after the run means the run wrote nothing to USB.
        const std::size_t writes = again.simulated.bus().writes().size();
        app::ProductionWindow window(*again.engine);
        window.show();
        QTRY_VERIFY_WITH_TIMEOUT(window.exitCode().has_value(), 30000);
        QCOMPARE(*window.exitCode(), 0);
        QVERIFY2(Text(window, {}, "status").startsWith(QStringLiteral("Партия завершена")),
                 qPrintable(Text(window, {}, "status")));
        QCOMPARE(Text(window, {}, "lot"), QStringLiteral("3 из 3"));
        QCOMPARE(again.simulated.bus().writes().size(), writes); // no chip taken
    }

    void journalOfAnotherHeaderIsRefusedInABox() {
        QTemporaryDir dir;
        const std::string job = SaveJob(dir);
        std::ofstream(dir.filePath(QStringLiteral("line.csv")).toStdString()) << "когда,что\n1,2\n";
        SimulatedStation opened(job, 4);
        QVERIFY2(opened.engine != nullptr, opened.error.c_str());
        app::ProductionWindow window(*opened.engine);
        window.show();
        ExpectRefusedWindow(window, *opened.engine, QStringLiteral("не с заголовка"));
        QCOMPARE(window.findChild<QLabel*>(QStringLiteral("passed"))->text(), QStringLiteral("0"));
    }

    void databaseNotAnsweringIsRefusedInABox() {
        QTemporaryDir dir;
        // Saving and opening the job succeed without an answer from the database, so the refusal
        // comes with the run. Nothing is expected to listen on port 1, and connect_timeout=2 keeps
        // the attempt well within the 30 seconds allowed.
        const std::string job = SaveJob(dir, {"--db", "postgresql://strizh@127.0.0.1:1/line?connect_timeout=2"});
        SimulatedStation opened(job, 2);
        QVERIFY2(opened.engine != nullptr, opened.error.c_str());
        app::ProductionWindow window(*opened.engine);
        window.show();
        ExpectRefusedWindow(window, *opened.engine, QStringLiteral("производство не начато"));
    }

    // Two windows on one job with an SQLite database: the second finds its station's name taken
    // and is refused; the first runs on.
    void secondWindowOnOneSqliteJobIsRefusedInABox() {
        QTemporaryDir dir;
        // 100000 chips with 5 ms waits keep the first line busy throughout the test; a short job
        // could finish before the second window starts.
        const std::string job =
            SaveJob(dir, {"--db", dir.filePath(QStringLiteral("line.db")).toStdString()}, 100000);
        SimulatedStation first(job, 2, std::chrono::milliseconds(5));
        QVERIFY2(first.engine != nullptr, first.error.c_str());
        app::ProductionWindow running(*first.engine);
        running.show();
        // A good chip counted shows that the first run is under way; starting the second window
        // earlier would leave it open which of the two is refused.
        QTRY_VERIFY_WITH_TIMEOUT(running.findChild<QLabel*>(QStringLiteral("passed"))->text() != "0", 30000);

        SimulatedStation second(job, 2);
        QVERIFY2(second.engine != nullptr, second.error.c_str());
        app::ProductionWindow refused(*second.engine);
        refused.show();
        ExpectRefusedWindow(refused, *second.engine, QStringLiteral("уже работает"));
        QVERIFY(running.isVisible());
        QVERIFY(!running.exitCode());
        running.close();
        QTRY_VERIFY_WITH_TIMEOUT(!running.isVisible(), 30000);
    }

    // Once the line has stopped, Tab from "Закрыть" reaches "Отчёт за смену" and Enter writes this
    // station's report of the run beside the job: its chips as the window counted them, its failures
    // in the tiles' words. The window says where.
    void shiftReportIsWrittenBesideTheJob() {
        QTemporaryDir dir;
        const std::string job =
            SaveJob(dir, {"--db", dir.filePath(QStringLiteral("line.sqlite")).toStdString()}, 9);
        StoppedStation stopped(job);
        QVERIFY2(stopped.window != nullptr, stopped.error.c_str());
        QVERIFY(!stopped.reportButton().isVisible()); // not while the line runs
        QVERIFY(stopped.run());
        QVERIFY(stopped.reportButton().isVisible());
        QVERIFY(stopped.reportButton().isEnabled());
        QCOMPARE(stopped.reportButton().text(), QStringLiteral("Отчёт за смену"));

        auto* close = stopped.window->findChild<QPushButton*>(QStringLiteral("stopButton"));
        // QApplication::focusWidget() is null while no window of the program is active, so the
        // window is made active before the button gets the focus and Tab is sent.
        QApplication::setActiveWindow(stopped.window.get());
        close->setFocus();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), &stopped.reportButton());
        QTest::keyClick(&stopped.reportButton(), Qt::Key_Return);
        // Written off the window's thread: the window says so and takes no second press meanwhile.
        QCOMPARE(stopped.said(), QStringLiteral("Отчёт за смену пишется…"));
        QVERIFY(!stopped.reportButton().isEnabled());

        // The array starts as zeros and gethostname gets one byte less than its size, so the name
        // ends in a zero even when cut short. Both the report's file name and its station column
        // are expected to carry it.
        std::array<char, 256> host{};
        ::gethostname(host.data(), host.size() - 1);
        const QString name =
            QStringLiteral("отчёт-") + QString::fromUtf8(host.data()) + "-" + Today() + ".html";
        const QString path = dir.filePath(name);
        QTRY_COMPARE(stopped.said(), QStringLiteral("Отчёт за смену записан: ") + path);
        QCOMPARE(Reports(dir.path()), QStringList{name});
        QVERIFY(stopped.reportButton().isEnabled());
        // Disabling a focused button takes its focus away, so the window has to give it back once
        // the report is written.
        QCOMPARE(QApplication::focusWidget(), &stopped.reportButton());
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QString html = QString::fromUtf8(file.readAll());
        const QString passed = Text(*stopped.window, {}, "passed");
        const QString failed = Text(*stopped.window, {}, "failed");
        QVERIFY(failed != QStringLiteral("0"));
        // Spelled out as Cell and Number in the report's HTML builder write it, so a change of
        // markup there must be made here too. It matches the table by stations: hourly rows begin
        // with the hour, and adapter rows have the adapter second.
        const QString stationRow =
            QStringLiteral("<tr><td>%1</td><td class=\"n\">%2</td><td class=\"n\">%3</td>")
                .arg(QString::fromUtf8(host.data()), passed, failed);
        QVERIFY2(html.contains(stationRow), qPrintable(stationRow));
        QVERIFY(html.contains(QStringLiteral("<td>сравнение Flash</td>")));
    }

    // Closed while its report is being written, the window waits for the report, then goes.
    void closingWaitsForTheReport() {
        QTemporaryDir dir;
        const std::string job =
            SaveJob(dir, {"--db", dir.filePath(QStringLiteral("line.sqlite")).toStdString()}, 3);
        StoppedStation stopped(job);
        QVERIFY2(stopped.window != nullptr, stopped.error.c_str());
        QVERIFY(stopped.run());
        // Nothing waits between the click and close(), so the close meets the report still being
        // written and must be turned down. The window then hides by itself, without a second
        // close().
        stopped.reportButton().click();
        QVERIFY(!stopped.window->close());
        QVERIFY(stopped.window->isVisible());
        QTRY_VERIFY(!stopped.window->isVisible());
        QVERIFY2(stopped.said().startsWith(QStringLiteral("Отчёт за смену записан: ")), qPrintable(stopped.said()));
        QCOMPARE(Reports(dir.path()).size(), 1);
    }

    // Nothing to read, or nowhere to write: the window says why and no file appears.
    void shiftReportThatCannotBeWrittenSaysWhy_data() {
        QTest::addColumn<QString>("folder"); // what becomes of the job's folder once the line has stopped
        QTest::addColumn<bool>("database");
        QTest::addColumn<QString>("said");
        QTest::newRow("no database") << QStringLiteral("kept") << false
                                     << QStringLiteral("Отчёт не записан: у задания нет базы данных, а отчёт "
                                                       "строится по её записям");
        QTest::newRow("read-only folder")
            << QStringLiteral("read-only") << true << QStringLiteral("нет права записи в эту папку");
        QTest::newRow("folder replaced by a file")
            << QStringLiteral("file") << true << QStringLiteral("нет такой папки");
    }
    void shiftReportThatCannotBeWrittenSaysWhy() {
        QFETCH(QString, folder);
        QFETCH(bool, database);
        QFETCH(QString, said);
        if (folder == QStringLiteral("read-only") && ::geteuid() == 0) {
            QSKIP("root writes into a read-only folder");
        }
        QTemporaryDir dir;
        // Made inside dir, so that when the job's folder is replaced by a file, listing dir shows
        // whether anything else was left beside it.
        QTemporaryDir jobFolder(dir.filePath(QStringLiteral("jobs-XXXXXX")));
        const QString jobs = jobFolder.path();
        QTemporaryDir files; // the database elsewhere: only the job's folder is closed
        std::vector<std::string> more;
        if (database) {
            more = {"--db", files.filePath(QStringLiteral("line.sqlite")).toStdString()};
        }
        const std::string job = SaveJob(jobFolder, more, 4);
        StoppedStation stopped(job);
        QVERIFY2(stopped.window != nullptr, stopped.error.c_str());
        QVERIFY(stopped.run());
        if (folder == QStringLiteral("read-only")) {
            // Done only after the run, since the line keeps its journal in this folder. The
            // execute bit stays so that the folder can still be entered and only writing is
            // refused.
            QVERIFY(QFile::setPermissions(jobs, QFile::ReadOwner | QFile::ExeOwner));
        } else if (folder == QStringLiteral("file")) {
            // The folder goes and a file takes its exact name, so the path still exists but is no
            // folder. standIn closes at the end of this block, before the report is asked for.
            QVERIFY(QDir(jobs).removeRecursively());
            QFile standIn(jobs);
            QVERIFY(standIn.open(QIODevice::WriteOnly));
        }
        stopped.reportButton().click();
        QTRY_VERIFY2(stopped.said().startsWith(QStringLiteral("Отчёт не записан: ")), qPrintable(stopped.said()));
        QVERIFY2(stopped.said().contains(said), qPrintable(stopped.said()));
        if (folder == QStringLiteral("file")) {
            QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList{QFileInfo(jobs).fileName()});
        } else {
            // Writing is allowed again so that the temporary folder can be emptied and removed
            // when the test ends.
            QFile::setPermissions(jobs, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QCOMPARE(Reports(jobs), QStringList());
            // A refused report must leave behind neither the report itself nor a file with .tmp-
            // in its name.
            QCOMPARE(QDir(jobs).entryList(QDir::Files).filter(QStringLiteral(".tmp-")), QStringList());
        }
    }
};

std::unique_ptr<QObject> MakeProductionStationTest() {
    return std::make_unique<ProductionStationTest>();
}

#include "ProductionStationTest.moc"
