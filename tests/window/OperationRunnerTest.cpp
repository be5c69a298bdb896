// The worker that runs an engine call while the window waits in its event loop: what the call
// reports reaches the window in order before the run returns, and errors come back.
#include "app/OperationRunner.h"

#include "TestRegistry.h"
#include "app/BarProgress.h"
#include "app/ButtonSwitch.h"
#include "app/InputGate.h"
#include "app/MemoLog.h"
#include "app/UiThreadLog.h"

#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>

using namespace strizh;

// The lambdas given to run() work on the worker thread while the test's thread waits inside run().
// Plain locals they set are therefore read only after run() has returned.
class OperationRunnerTest : public QObject {
    Q_OBJECT
  private slots:
    void reportsArriveInOrderBeforeTheRunReturns() {
        QPlainTextEdit memo;
        app::MemoLog memoLog(memo);
        app::UiThreadLog log(memoLog, memo);
        QProgressBar bar;
        app::BarProgress progress(bar);
        QPushButton button;
        app::ButtonSwitch buttonSwitch(button);
        app::InputGate gate;
        app::OperationRunner runner(gate);
        const QThread* uiThread = QThread::currentThread();
        bool ranOnWorker = false;
        bool gateClosedMeanwhile = false;

        runner.run([&] {
            // Only recorded here and verified later: a failing QVERIFY would return from this
            // lambda, not from the test.
            ranOnWorker = QThread::currentThread() != uiThread;
            buttonSwitch.setEnabled(false);
            log.setColour(report::LogColour::Red);
            progress.setRange(0, 1000);
            for (int i = 0; i < 1000; ++i) {
                log.append("строка " + std::to_string(i));
                progress.setPosition(i + 1);
            }
            // Proves the order: a line delivered after this clear() would stand beside "последняя"
            // at the end. Likewise the bar must end at 0, not at one of the thousand positions
            // before it.
            log.clear();
            log.append("последняя");
            progress.setPosition(0);
            // Read inside the call, since the gate must be open again once run() returns.
            gateClosedMeanwhile = gate.isClosed();
            buttonSwitch.setEnabled(true);
        });

        QVERIFY(ranOnWorker);
        QVERIFY(gateClosedMeanwhile);
        QVERIFY(!gate.isClosed());
        QVERIFY(!runner.running());
        // No events are processed between run() and these checks, so a report still queued at its
        // return would be missed here.
        QCOMPARE(memoLog.lines(), QStringList{"последняя"});
        QCOMPARE(memo.toPlainText(), QStringLiteral("последняя"));
        // Red was set before clear(), so the colour has to survive the clearing.
        QCOMPARE(memoLog.colour(), report::LogColour::Red);
        QCOMPARE(bar.maximum(), 1000);
        QCOMPARE(bar.value(), 0);
        QVERIFY(button.isEnabled());
    }

    void anErrorOfTheCallIsThrownAgainAfterIt() {
        app::InputGate gate;
        app::OperationRunner runner(gate);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, runner.run([] { throw std::runtime_error("сбой"); }));
        QVERIFY(!runner.running());
        QVERIFY(!gate.isClosed());
        // A failed call must not leave the runner stuck: the next one has to run, and exactly
        // once.
        int runs = 0;
        runner.run([&] { ++runs; });
        QCOMPARE(runs, 1);
    }

    void aSecondCallFromTheWindowWhileOneRunsIsDropped() {
        app::InputGate gate;
        app::OperationRunner runner(gate);
        // Atomic because the window's thread sets it while the worker is polling it.
        std::atomic<bool> release{false};
        bool secondRan = false;
        bool triedDuring = false;
        // Fires only when an event loop turns, and the one that turns here is the wait inside
        // run().
        QTimer::singleShot(0, [&] {
            triedDuring = runner.running();
            // Has to return at once. If it waited for the first call, release would never be set
            // and both would hang.
            runner.run([&] { secondRan = true; });
            release = true;
        });
        runner.run([&] {
            while (!release) {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        QVERIFY(triedDuring);
        QVERIFY(!secondRan);
    }

    void aCallMadeWhileRunningRunsInPlace() {
        app::InputGate gate;
        app::OperationRunner runner(gate);
        std::thread::id outer;
        std::thread::id inner;
        runner.run([&] {
            outer = std::this_thread::get_id();
            // Called from the worker itself, unlike the dropped call above. Equal thread ids show
            // that it ran directly there, not on another worker.
            runner.run([&] { inner = std::this_thread::get_id(); });
        });
        QCOMPARE(inner, outer);
    }
};

WINDOW_TEST(OperationRunnerTest);
#include "OperationRunnerTest.moc"
