// The production window over a station of four adapters that run on threads of their own: one
// passes its chips, one fails a compare, one drops out midway, one waits for a chip.
#include "app/ProductionWindow.h"

#include "app/ChipSounds.h"

#include "FakeStation.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <memory>
#include <stdexcept>

using namespace std::chrono_literals;
using strizh::app::ProductionWindow;
using namespace strizh::apptest;

namespace {

// The position here is the adapter's index and also the number in the tile's object name: tile0
// shows 001:002. Scripts are listed in the same order, and the loops over tiles count on four.
const std::vector<std::string> kAdapters{"001:002", "001:003", "001:004", "001:005"};

// Looks through all descendants by object name. A missing label ends the program with its name in
// the message, rather than a null pointer being followed later.
QLabel& Label(QWidget& window, const QString& name) {
    auto* label = window.findChild<QLabel*>(name);
    if (label == nullptr) {
        qFatal("no label %s", qPrintable(name));
    }
    return *label;
}
// The search starts at the tile, not the window, because each tile has parts called "state",
// "prompt" and so on, and findChild returns just one match. Tiles count from 0.
QString TileText(QWidget& window, int tile, const char* part) {
    return Label(*window.findChild<QWidget*>(QStringLiteral("tile%1").arg(tile)), QString::fromLatin1(part))
        .text();
}
// One button serves the whole run, and its text tells the stage: "Остановить", then
// "Останавливается…", then "Закрыть". Tests wait for the last text to know that the run is over.
QPushButton& Button(QWidget& window) {
    return *window.findChild<QPushButton*>(QStringLiteral("stopButton"));
}

// The colour painted at the corner of a tile's state panel.
QColor PanelColour(QWidget& window, int tile) {
    auto* panel = window.findChild<QWidget*>(QStringLiteral("tile%1").arg(tile))
                      ->findChild<QFrame*>(QStringLiteral("statePanel"));
    // grab() renders the panel itself, so the check sees the colour that is painted, with any
    // style applied, and not just a property that was set.
    return panel->grab().toImage().pixelColor(4, 4);
}
// Bounds rather than an exact shade, so the palette can change a little: (0, 128, 0) counts as
// green, while a grey of (128, 128, 128) fails on red and blue.
bool Green(const QColor& colour) {
    return colour.green() > 100 && colour.red() < 80 && colour.blue() < 80;
}
bool Red(const QColor& colour) {
    return colour.red() > 150 && colour.green() < 80 && colour.blue() < 80;
}

// The click goes to the native window at the widget's centre, and Qt finds the receiver by
// position as it does for a real mouse. The window must have been shown, as windowHandle() is null
// before that.
void PostedClick(QWidget& widget) {
    QWidget& window = *widget.window();
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {},
                      widget.mapTo(&window, widget.rect().center()));
}

// Key events go to the focus widget of the active window, so tests that press keys need this
// first. A failed QVERIFY returns from this helper alone; the calling test goes on, already marked
// as failed.
void ShowActive(QWidget& window) {
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
}

// Every adapter waits for a chip until the station is asked to stop.
std::vector<Script> IdleScripts() {
    // Each adapter gets its own copy of the script, so a test can replace one or put steps in
    // front and leave the others idle.
    return std::vector<Script>(kAdapters.size(),
                               Script{Waiting(line::SocketWait::Chip), UntilStop(), LineFinished()});
}

// The verdicts that reached the sound layer, in order: 'P' for a good chip, 'F' for a bad one.
class RecordedSounds final : public strizh::app::ChipSounds {
  public:
    void chipPassed() override { heard += 'P'; }
    void chipFailed() override { heard += 'F'; }
    QString heard;
};

} // namespace

// Scripts play on the station's threads and stop at Gate(n) until the test calls open(n), which
// gives the window a still picture to check. QTRY_ macros run the event loop until an event has
// arrived; a plain QCOMPARE is right just for what came before it on the same adapter, or is done
// within the call.
class ProductionWindowTest : public QObject {
    Q_OBJECT
  private slots:
    // A run from its first chips to a stop by the mouse, then closed from the keyboard.
    void fourAdaptersMidRunThenStopped() {
        const auto chip = line::SocketWait::Chip;
        const auto removal = line::SocketWait::Removal;
        // Gate 1 holds the first three adapters in mid-chip, gate 2 holds adapter 0 with its
        // verdict on show, and gate 3 keeps its second chip unfinished after the stop. Adapter 3
        // has no gate and goes straight to its wait.
        FakeStation station(
            kAdapters,
            {
                {Waiting(chip), ChipStarted(1), Action("erase"), Action("write-flash"), Progress(45), Gate(1),
                 Passed(1, 1005), Waiting(removal), Gate(2), Waiting(chip), ChipStarted(2),
                 Action("write-flash"), Progress(45), UntilStop(), Gate(3), Progress(100), Passed(2, 1006),
                 LineFinished()},
                {Waiting(chip), ChipStarted(1), Action("write-flash"), Progress(100), Action("verify-flash"),
                 Progress(10), Gate(1), Failed(1, "verify-flash"), Trouble("строка журнала не записана"),
                 Waiting(removal), Waiting(chip), UntilStop(), LineFinished()},
                {Waiting(chip), ChipStarted(1), Action("erase"), Progress(30), Gate(1),
                 Trouble("адаптер не отвечает"), DroppedOut(), LineFinished()},
                {Waiting(chip), Database(false, 3), UntilStop(), LineFinished()},
            });
        // The test moves this clock by hand, so chip times and rates come out as exact figures
        // however slow the machine is.
        FakeClock clock;
        ProductionWindow window(station, clock.now());
        // Declared after the window, so it leaves scope first, also when a failed check returns
        // early. Keep the order of station, window and release in the other tests too.
        const ReleaseOnExit release(station);
        QCOMPARE(window.windowTitle(), QStringLiteral("СТРИЖ — производство: Блок питания БП-12"));
        ShowActive(window);

        // Progress(45) is the last step before the gate, so once it shows, the tile's identity and
        // action can be compared without waiting.
        QTRY_COMPARE(TileText(window, 0, "state"), QStringLiteral("Программирование… 45\u00a0%"));
        QCOMPARE(TileText(window, 0, "identity"), QStringLiteral("001:002"));
        QCOMPARE(TileText(window, 0, "prompt"), QStringLiteral("запись Flash"));
        QTRY_COMPARE(TileText(window, 1, "prompt"), QStringLiteral("сравнение Flash"));
        QTRY_COMPARE(TileText(window, 2, "state"), QStringLiteral("Программирование… 30\u00a0%"));
        QTRY_COMPARE(Label(window, "database").text(),
                     QStringLiteral("база данных недоступна, записи в буфере: 3"));
        // Adapter 3 reported its wait before the database state awaited above, so the tile is
        // already up to date.
        QCOMPARE(TileText(window, 3, "state"), QStringLiteral("Вставьте микросхему"));
        QCOMPARE(Label(window, "yield").text(), QStringLiteral("—"));
        QCOMPARE(Label(window, "rate").text(), QStringLiteral("—"));
        QCOMPARE(Button(window).text(), QStringLiteral("Остановить"));
        // The focus is what makes Enter and Space act on the button without a click first.
        QVERIFY(Button(window).hasFocus());

        // The first chips end 3.2 s into the run.
        clock.set(3200ms);
        // The clock is moved before the gate opens, so the verdicts are timed at 3.2 s. The other
        // way round they could be stamped 0.
        station.open(1);
        // Waiting(removal) follows the verdict in the script, so when its prompt shows, the state,
        // serial and chip time are in place too.
        QTRY_COMPARE(TileText(window, 0, "prompt"), QStringLiteral("Извлеките микросхему"));
        QCOMPARE(TileText(window, 0, "state"), QStringLiteral("ГОДНА"));
        QCOMPARE(TileText(window, 0, "serial"), QStringLiteral("№ 1005"));
        QCOMPARE(TileText(window, 0, "chipTime"), QStringLiteral("3,2 с"));
        QVERIFY(Green(PanelColour(window, 0)));
        QTRY_COMPARE(TileText(window, 1, "prompt"), QStringLiteral("Вставьте микросхему"));
        QCOMPARE(TileText(window, 1, "state"), QStringLiteral("БРАК: сравнение Flash"));
        QCOMPARE(TileText(window, 1, "serial"), QStringLiteral("—"));
        QCOMPARE(TileText(window, 1, "trouble"), QStringLiteral("строка журнала не записана"));
        // The text alone would not prove that the operator sees it: a hidden label can hold text
        // as well.
        QVERIFY(
            window.findChild<QWidget*>(QStringLiteral("tile1"))->findChild<QLabel*>("trouble")->isVisible());
        QVERIFY(Red(PanelColour(window, 1)));
        QTRY_COMPARE(TileText(window, 2, "state"), QStringLiteral("Адаптер отключён"));
        QCOMPARE(TileText(window, 2, "trouble"), QStringLiteral("адаптер не отвечает"));
        // The chip that was on adapter 2 when it dropped out counts neither as passed nor as
        // failed, which leaves one of each and a yield of 50,0 %.
        QCOMPARE(Label(window, "passed").text(), QStringLiteral("1"));
        QCOMPARE(Label(window, "failed").text(), QStringLiteral("1"));
        QCOMPARE(TileText(window, 0, "counts"), QStringLiteral("годные: 1, брак: 0"));
        QCOMPARE(TileText(window, 1, "counts"), QStringLiteral("годные: 0, брак: 1"));
        QCOMPARE(Label(window, "failures").text(), QStringLiteral("Брак по причинам: сравнение Flash: 1"));
        QCOMPARE(TileText(window, 3, "trouble"), QStringLiteral("база данных недоступна, записи в буфере: 3"));
        QCOMPARE(Label(window, "yield").text(), QStringLiteral("50,0 %"));
        // Two finished chips in 3.2 s: 2 × 3600 / 3.2 = 2250 an hour, with a no-break space
        // between the thousands.
        QCOMPARE(Label(window, "rate").text(), QStringLiteral("2\u00a0250"));

        // The next chip's start replaces the verdict.
        station.open(2);
        QTRY_COMPARE(TileText(window, 0, "state"), QStringLiteral("Программирование… 45\u00a0%"));
        // The start of chip 2 clears the verdict but not the serial, which stays until the next
        // verdict brings 1006.
        QCOMPARE(TileText(window, 0, "serial"), QStringLiteral("№ 1005"));

        // The stop waits for the chip in hand.
        PostedClick(Button(window));
        // No waiting here: the request must reach the station within the click itself, and the
        // button must be disabled by then.
        QVERIFY(station.stopRequested());
        QCOMPARE(Button(window).text(), QStringLiteral("Останавливается…"));
        QVERIFY(!Button(window).isEnabled());
        // Gives the event loop time to deliver the ends of the other lines. The run must still
        // count as unfinished, with no status and no exit code, because adapter 0 is held at gate
        // 3.
        QTest::qWait(50);
        QCOMPARE(Label(window, "status").text(), QString());
        QVERIFY(!window.exitCode());

        clock.set(5000ms);
        station.open(3);
        QTRY_COMPARE(Label(window, "status").text(), QStringLiteral("Остановлено"));
        QCOMPARE(window.exitCode(), 0);
        QCOMPARE(TileText(window, 0, "state"), QStringLiteral("ГОДНА"));
        QCOMPARE(TileText(window, 0, "prompt"), QStringLiteral("Остановлено"));
        QCOMPARE(TileText(window, 0, "serial"), QStringLiteral("№ 1006"));
        // This tile never had a verdict, so the stop takes its large state, while tile 0 keeps
        // "ГОДНА" and shows the stop in the prompt.
        QCOMPARE(TileText(window, 3, "state"), QStringLiteral("Остановлено"));
        QCOMPARE(Label(window, "passed").text(), QStringLiteral("2"));
        QCOMPARE(Label(window, "yield").text(), QStringLiteral("66,7 %"));
        // Three chips in 5 s: 3 × 3600 / 5 = 2160 an hour.
        QCOMPARE(Label(window, "rate").text(), QStringLiteral("2\u00a0160"));
        QCOMPARE(Button(window).text(), QStringLiteral("Закрыть"));
        QVERIFY(Button(window).isEnabled());
        // The button was disabled while stopping, and a disabled widget loses the focus, so it has
        // to be given back for the Enter below to close the window.
        QVERIFY(Button(window).hasFocus());

        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QVERIFY(!window.isVisible());
    }

    // The line's words of a record put in the buffer leave every tile once the database is back.
    void databaseLinesGoWhenTheDatabaseIsBack() {
        std::vector<Script> scripts = IdleScripts();
        for (Script& script : scripts) {
            // The steps go in front of the idle ones, so each adapter reports the loss and the
            // return itself and then waits for the stop as usual.
            script.insert(script.begin(),
                          {Database(true, 0), Gate(1),
                           Trouble("база данных недоступна: запись микросхемы 1 сохранена в буфер /tmp/a.spool"),
                           Database(false, 1), Gate(2), Database(true, 0)});
        }
        FakeStation station(kAdapters, scripts);
        ProductionWindow window(station);
        const ReleaseOnExit release(station);
        ShowActive(window);
        QTRY_COMPARE(Label(window, "database").text(), QStringLiteral("база данных доступна"));
        QVERIFY(!window.findChild<QWidget*>(QStringLiteral("tile0"))->findChild<QLabel*>("trouble")->isVisible());
        station.open(1);
        // The four adapters pass the gate on threads of their own, so each tile is awaited
        // separately. The short line must replace the long text with the file's path.
        for (int tile = 0; tile < 4; ++tile) {
            QTRY_COMPARE(TileText(window, tile, "trouble"),
                         QStringLiteral("база данных недоступна, записи в буфере: 1"));
        }
        QVERIFY(window.findChild<QWidget*>(QStringLiteral("tile0"))->findChild<QLabel*>("trouble")->isVisible());
        station.open(2);
        QTRY_COMPARE(Label(window, "database").text(), QStringLiteral("база данных доступна"));
        // The station's label may change before the last tile does, so the label seen above is no
        // proof for the tiles. An emptied line must also be hidden.
        for (int tile = 0; tile < 4; ++tile) {
            QTRY_COMPARE(TileText(window, tile, "trouble"), QString());
            QVERIFY(!window.findChild<QWidget*>(QStringLiteral("tile%1").arg(tile))
                         ->findChild<QLabel*>("trouble")
                         ->isVisible());
        }
    }

    // Every chip's verdict reaches the sound layer once, from any socket; nothing else does.
    void verdictsAreSounded() {
        std::vector<Script> scripts = IdleScripts();
        // Trouble stands behind gate 2, so it comes after all the verdicts and any sound it made
        // would show in the final count.
        scripts[0] = {ChipStarted(1), Passed(1, 1), Gate(1), ChipStarted(2), Failed(2, "verify-flash"),
                      Gate(2), Trouble("адаптер не отвечает"), UntilStop(), LineFinished()};
        scripts[2] = {Gate(1), ChipStarted(1), Action("erase"), Progress(50), Passed(1, 2), UntilStop(), LineFinished()};
        FakeStation station(kAdapters, scripts);
        // The window is given a pointer to this object, so it is declared before the window and
        // outlives it.
        RecordedSounds sounds;
        ProductionWindow window(station);
        window.setSounds(&sounds);
        const ReleaseOnExit release(station);
        ShowActive(window);
        QTRY_COMPARE(sounds.heard, QStringLiteral("P"));
        station.open(1);
        // After the gate, adapter 0 fails a chip while adapter 2 passes one, in either order:
        // "PFP" and "PPF" are both right. Hence the size and the counts are compared, not the
        // string.
        QTRY_COMPARE(sounds.heard.size(), 3);
        QCOMPARE(sounds.heard.count(QLatin1Char('F')), 1);
        QCOMPARE(sounds.heard.count(QLatin1Char('P')), 2);
        station.open(2);
        QTRY_COMPARE(TileText(window, 0, "trouble"), QStringLiteral("адаптер не отвечает"));
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QTRY_COMPARE(Button(window).text(), QStringLiteral("Закрыть"));
        // Still three: the trouble, the stop and the ends of the lines added no sound.
        QCOMPARE(sounds.heard.size(), 3);
    }

    // F11 switches between full screen and a window; the station runs on.
    void f11TogglesFullScreen() {
        FakeStation station(kAdapters, IdleScripts());
        ProductionWindow window(station);
        const ReleaseOnExit release(station);
        ShowActive(window);
        QVERIFY(!window.isFullScreen());
        QTest::keyClick(window.windowHandle(), Qt::Key_F11);
        // The window system may carry out the switch later than the key press, so both changes are
        // awaited.
        QTRY_VERIFY(window.isFullScreen());
        QCOMPARE(window.geometry(), window.screen()->geometry());
        QVERIFY(!station.stopRequested());
        QTest::keyClick(window.windowHandle(), Qt::Key_F11);
        QTRY_VERIFY(!window.isFullScreen());
        // The flag alone could clear while the window kept the screen's size, so the width is
        // checked as well.
        QVERIFY(window.width() < window.screen()->geometry().width());
    }

    // --full-screen: the window fills the screen from the start.
    void fullScreenFromTheStart() {
        FakeStation station(kAdapters, IdleScripts());
        bool filled = false;
        QElapsedTimer waited;
        // Started before the window exists, so the five seconds below also cover the time it takes
        // to open.
        waited.start();
        QTimer look;
        // Until the window is shown and has taken the screen, or for five seconds.
        QObject::connect(&look, &QTimer::timeout, [&filled, &waited] {
            // RunProductionWindow makes its own window and blocks in its event loop, so the test
            // has no reference to it. The timer fires inside that loop and finds the window among
            // the top-level widgets.
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<ProductionWindow*>(widget) != nullptr && widget->isVisible()) {
                    filled = widget->isFullScreen() && widget->geometry() == widget->screen()->geometry();
                    // After the time limit the window is closed although it did not fill the
                    // screen. Otherwise the call below would not return, and the test would hang
                    // instead of failing.
                    if (filled || waited.elapsed() > 5000) {
                        // Closing also stops the idle station, so the window may live on for a few
                        // more ticks; closing it again while it stops does no harm.
                        widget->windowHandle()->close();
                    }
                }
            }
        });
        look.start(20);
        QCOMPARE(strizh::app::RunProductionWindow(station, {.newLot = false, .quiet = true, .fullScreen = true}), 0);
        QVERIFY(filled);
    }

    void keyboardStops_data() {
        QTest::addColumn<Qt::Key>("key");
        // Qt reports the main Enter and the keypad's as different keys, and a push button by
        // itself reacts to Space, so each needs its own row.
        QTest::newRow("Enter") << Qt::Key_Return;
        QTest::newRow("keypad Enter") << Qt::Key_Enter;
        QTest::newRow("Space") << Qt::Key_Space;
    }
    void keyboardStops() {
        QFETCH(Qt::Key, key);
        FakeStation station(kAdapters, IdleScripts());
        ProductionWindow window(station);
        const ReleaseOnExit release(station);
        ShowActive(window);
        QTest::keyClick(window.windowHandle(), key);
        QVERIFY(station.stopRequested());
        QTRY_COMPARE(Button(window).text(), QStringLiteral("Закрыть"));
        QCOMPARE(Label(window, "status").text(), QStringLiteral("Остановлено"));
        QCOMPARE(TileText(window, 0, "state"), QStringLiteral("Остановлено"));
        // The same key has a second meaning once the run is over: the button now reads "Закрыть",
        // so it closes the window instead of asking for a stop.
        QTest::keyClick(window.windowHandle(), key);
        QVERIFY(!window.isVisible());
    }

    // A close request (the window's X, Alt+F4) stops the station, lets the chip in hand finish, then closes.
    void closeRequestWaitsForTheChipInHand() {
        std::vector<Script> scripts = IdleScripts();
        // UntilStop stands before the gate, so the adapter reaches Gate(1) after the stop was
        // requested, with its chip still unfinished. The verdict can then come just when the test
        // opens the gate.
        scripts[0] = {ChipStarted(1), Action("write-flash"), Progress(60),  UntilStop(),
                      Gate(1),        Passed(1, 7),          LineFinished()};
        FakeStation station(kAdapters, scripts);
        ProductionWindow window(station);
        const ReleaseOnExit release(station);
        ShowActive(window);
        QTRY_COMPARE(TileText(window, 0, "state"), QStringLiteral("Программирование… 60\u00a0%"));

        // Closing the native window takes the same path as a request from the window system, which
        // the window has to refuse for now.
        window.windowHandle()->close();
        QVERIFY(station.stopRequested());
        QTest::qWait(50);
        QVERIFY(window.isVisible());
        QCOMPARE(Button(window).text(), QStringLiteral("Останавливается…"));
        window.windowHandle()->close(); // a second request while stopping changes nothing
        QVERIFY(window.isVisible());

        station.open(1);
        // Nobody presses anything here: the window remembers the close request and closes itself
        // when the last line ends.
        QTRY_VERIFY(!window.isVisible());
        QCOMPARE(window.exitCode(), 0);
        // A closed window is hidden, not destroyed, so its labels can still be read.
        QCOMPARE(TileText(window, 0, "state"), QStringLiteral("ГОДНА"));
        QCOMPARE(TileText(window, 0, "serial"), QStringLiteral("№ 7"));
    }

    // A run that throws ends the station as a stopped one, with its reason, and the window stays up.
    void failedRunEndsTheStation() {
        class ThrowingStation final : public strizh::app::StationEngine {
          public:
            [[nodiscard]] std::string jobName() const override { return "БП-12"; }
            [[nodiscard]] std::vector<std::string> adapters() const override { return kAdapters; }
            // One event goes out before the throw, so the run fails after a tile has already come
            // to life, not before the station started.
            int run(const std::function<line::LineEvents&(std::size_t)>& eventsFor) override {
                eventsFor(0).waiting(line::SocketWait::Chip);
                // The exception leaves run() and must be caught on the window's side. Its message
                // is UTF-8 and appears after "Остановлено: " in the status.
                throw std::runtime_error("журнал не открыт");
            }
            void requestStop() override {}
        } station;
        ProductionWindow window(station);
        // No ReleaseOnExit in this test: the station has no gates, and its run ends by itself with
        // the throw.
        ShowActive(window);
        QTRY_COMPARE(Label(window, "status").text(), QStringLiteral("Остановлено: журнал не открыт"));
        QCOMPARE(window.exitCode(), 1);
        QCOMPARE(Button(window).text(), QStringLiteral("Закрыть"));
        QVERIFY(window.isVisible());
    }

    // The job's name and identity are in the window itself; the lot counts its good chips of every
    // station as the line tells them, and its end is the lot's, not a stop.
    void jobIdentityAndLot() {
        std::vector<Script> scripts = IdleScripts();
        // The lot goes from 8 to 10 although this station adds one good chip, as if another
        // station had made the ninth. A window that counted for itself would show 9.
        scripts[0] = {ChipStarted(1), PassedInLot(1, 8, 10), Gate(1), ChipStarted(2), Failed(2, "erase"),
                      ChipStarted(3), PassedInLot(3, 10, 10), LotFinished(10)};
        for (std::size_t i = 1; i < scripts.size(); ++i) {
            scripts[i] = {Gate(1), LotFinished(10)};
        }
        FakeStation station(kAdapters, scripts);
        // The identity and the lot are set before the window is built, since their labels are
        // checked before it is even shown.
        station.identity = "1a2b3c4d";
        station.lotAtOpen = line::LotProgress{7, 10};
        ProductionWindow window(station);
        const ReleaseOnExit release(station);
        QCOMPARE(Label(window, "job").text(), QStringLiteral("Блок питания БП-12 · 1a2b3c4d"));
        QCOMPARE(Label(window, "lot").text(), QStringLiteral("7 из 10"));
        ShowActive(window);
        QTRY_COMPARE(Label(window, "lot").text(), QStringLiteral("8 из 10"));
        station.open(1);
        QTRY_COMPARE(Label(window, "status").text(), QStringLiteral("Партия завершена"));
        QCOMPARE(Label(window, "lot").text(), QStringLiteral("10 из 10"));
        // Under the last verdict, or alone on a tile that had no chip.
        QCOMPARE(TileText(window, 0, "prompt"), QStringLiteral("Партия завершена"));
        for (int tile = 1; tile < 4; ++tile) {
            QCOMPARE(TileText(window, tile, "state"), QStringLiteral("Партия завершена"));
        }
        QCOMPARE(Label(window, "failed").text(), QStringLiteral("1")); // counted as failed, not the lot's
        QCOMPARE(Button(window).text(), QStringLiteral("Закрыть"));
    }

    // A lot already complete takes no chip: the window says so in the line's words; without a lot
    // there is no lot counter, and a stop is a stop.
    void completedLotAndNoLot() {
        {
            // The scripts are empty, so no chip can explain the status. The block also ends this
            // window before the second one is built.
            FakeStation station(kAdapters, {{}, {}, {}, {}});
            station.lotAtOpen = line::LotProgress{10, 10};
            station.completeAtOpen = true;
            station.notice = "Партия завершена: 10 из 10 годных; новую партию начинает инженер (--new-lot)";
            ProductionWindow window(station);
            ShowActive(window);
            QTRY_COMPARE(Label(window, "status").text(), QString::fromStdString(station.notice));
        }
        FakeStation station(kAdapters, IdleScripts());
        ProductionWindow window(station);
        const ReleaseOnExit release(station);
        ShowActive(window);
        // The label exists in the window even without a lot, so it has to be hidden, not missing.
        // The job's line likewise drops the separator when there is no identity.
        QVERIFY(!Label(window, "lot").isVisible());
        QCOMPARE(Label(window, "job").text(), QStringLiteral("Блок питания БП-12"));
        QTest::keyClick(window.windowHandle(), Qt::Key_Return);
        QTRY_COMPARE(Label(window, "status").text(), QStringLiteral("Остановлено"));
    }

    // The program's entry: the event loop runs until the window closes and gives the run's exit code;
    // nothing is left in the home folder.
    void runReturnsTheRunsExitCode() {
        // The last argument is the code the run ends with; 3 cannot be mistaken for the usual 0 or
        // the 1 of a failed run.
        FakeStation station(kAdapters, IdleScripts(), 3);
        // The call below blocks, so the close is set up beforehand and fires from inside its event
        // loop. It comes as a close request, which must also stop the station.
        QTimer::singleShot(100, [] {
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                if (qobject_cast<ProductionWindow*>(widget) != nullptr && widget->isVisible()) {
                    widget->windowHandle()->close();
                }
            }
        });
        QCOMPARE(strizh::app::RunProductionWindow(station), 3);
        QVERIFY(station.stopRequested());
        const QDir home(QString::fromLocal8Bit(qgetenv("HOME")));
        // Hidden entries count too, as settings and caches usually have names that start with a
        // dot. HOME must therefore point to an empty folder when the tests are started; an
        // ordinary home folder fails here.
        QCOMPARE(home.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
    }
};

// As the object has slots that open real windows, it has to be run with a QApplication in place;
// the caller owns it.
std::unique_ptr<QObject> MakeProductionWindowTest() {
    return std::make_unique<ProductionWindowTest>();
}

#include "ProductionWindowTest.moc"
