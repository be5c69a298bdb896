// While an operation runs the window keeps its event loop turning: log lines and progress show
// as they are made, and operator input made meanwhile is dropped, never delivered afterwards.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "images/IntelHexWriter.h"
#include "link/Packets.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTimer>

#include <chrono>
#include <functional>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

// Runs `action` once, the first time `ready` holds while an event loop turns. The tests start
// operations with a direct click and run no event loop of their own, so the only loop that can
// turn is the one the window waits in while the operation runs.
class DuringOperation {
  public:
    DuringOperation(std::function<bool()> ready, std::function<void()> action)
        : ready_(std::move(ready)), action_(std::move(action)) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (!done && ready_()) {
                done = true;
                action_();
            }
        });
        timer_.start(1);
    }
    bool done = false;

  private:
    std::function<bool()> ready_;
    std::function<void()> action_;
    QTimer timer_;
};

int CountPackets(const WindowRig& rig, const link::CommandPacket& wanted, int headBytes) {
    int count = 0;
    for (const link::CommandPacket& packet : rig.bus.writes()) {
        count += std::equal(wanted.begin(), wanted.begin() + headBytes, packet.begin()) ? 1 : 0;
    }
    return count;
}

// ЛМ101 on a slowed adapter, with a file of a few bytes opened on the Flash tab.
struct SlowRig {
    SlowRig() {
        rig.form->show();
        rig.tabs().setCurrentIndex(0);
        // A whole chip of code, so that the write and its verify take a while.
        images::MemoryImage code;
        const int bytes = rig.form->selectedChip().flashBytes;
        for (int address = 0; address < bytes; ++address) {
            code.putByte(static_cast<std::uint32_t>(address), static_cast<std::uint8_t>(address));
        }
        const QString path = dir.filePath(QStringLiteral("code.hex"));
        if (images::WriteIntelHex(code, path.toStdString(), bytes)) {
            throw std::runtime_error("cannot write the code file");
        }
        rig.dialogs.paths.push_back(path);
        rig.button("Button1").click();
        rig.bus.clearTranscript();
        rig.bus.setTransferLatency(std::chrono::milliseconds(1));
    }
    QTemporaryDir dir;
    WindowRig rig;
};

enum class Answer { ClickOk, Enter, Space, Escape };

} // namespace

class OperationInputTest : public QObject {
    Q_OBJECT
  private slots:
    void inputDuringAnOperationIsDropped_data() {
        QTest::addColumn<QString>("started");
        QTest::addColumn<QString>("startLine");
        QTest::addColumn<QString>("clicked");
        QTest::addColumn<int>("enables"); // programming enables: the operation and its verify
        QTest::newRow("write, then a click on the greyed write") << "Button3"
                                                                 << "Программирование..."
                                                                 << "Button3" << 2;
        QTest::newRow("read, then a click on the greyed read") << "Button5"
                                                               << "Чтение..."
                                                               << "Button5" << 1;
        QTest::newRow("write, then a click on erase") << "Button3"
                                                      << "Программирование..."
                                                      << "Button6" << 2;
    }

    void inputDuringAnOperationIsDropped() {
        QFETCH(QString, started);
        QFETCH(QString, startLine);
        QFETCH(QString, clicked);
        QFETCH(int, enables);
        SlowRig slow;
        WindowRig& rig = slow.rig;
        rig.clickLabel("Label8"); // verify after a write
        const QString fileName = rig.field("Edit1").text();
        QPushButton& target = rig.button(clicked.toLatin1().constData());
        DuringOperation clicks([&] { return rig.lines().contains(startLine); },
                               [&] {
                                   QTest::mouseClick(&target, Qt::LeftButton);
                                   rig.clickLabel("Label12"); // an enabled control: erase before write
                                   QTest::keyClick(&rig.field("Edit1"), Qt::Key_Z);
                               });

        rig.button(started.toLatin1().constData()).click();

        QVERIFY(clicks.done);
        QCoreApplication::processEvents(); // anything still queued would be delivered now
        QCOMPARE(CountPackets(rig, link::packets::ProgrammingEnable(), 4), enables);
        QCOMPARE(CountPackets(rig, link::packets::ChipErase(rig.form->selectedChip().chipCode), 2), 0);
        QVERIFY(!rig.box("CheckBox10").isChecked());
        QCOMPARE(rig.field("Edit1").text(), fileName);
        QVERIFY(target.isEnabled());
    }

    void logAndProgressShowWhileTheOperationRuns() {
        SlowRig slow;
        WindowRig& rig = slow.rig;
        QStringList seen;
        int barSeen = 0;
        DuringOperation watch([&] { return rig.get<QProgressBar>("ProgressBar1").value() > 0; },
                              [&] {
                                  seen = rig.lines();
                                  barSeen = rig.get<QProgressBar>("ProgressBar1").value();
                              });

        rig.button("Button5").click();

        QVERIFY(watch.done);
        QCOMPARE(seen, QStringList{"Чтение..."});
        QVERIFY(barSeen > 0);
        QCOMPARE(rig.lines(), QStringList{"Чтение выполнено"});
        QCOMPARE(rig.get<QProgressBar>("ProgressBar1").value(), 0);
    }

    void aCloseRequestDuringAnOperationClosesTheWindowAfterIt_data() {
        QTest::addColumn<bool>("byGesture");
        QTest::newRow("close stroke (down-right)") << true;
        QTest::newRow("close box") << false;
    }

    void aCloseRequestDuringAnOperationClosesTheWindowAfterIt() {
        QFETCH(bool, byGesture);
        SlowRig slow;
        WindowRig& rig = slow.rig;
        bool openDuring = false;
        DuringOperation request([&] { return rig.lines().contains(QStringLiteral("Чтение...")); },
                                [&] {
                                    if (byGesture) {
                                        QTest::mousePress(rig.form, Qt::LeftButton, {}, QPoint(100, 100));
                                        QTest::mouseMove(rig.form, QPoint(160, 160));
                                        QTest::mouseRelease(rig.form, Qt::LeftButton, {}, QPoint(200, 200));
                                    } else {
                                        rig.form->close();
                                    }
                                    openDuring = rig.form->isVisible();
                                });

        rig.button("Button5").click();

        QVERIFY(request.done);
        QVERIFY(openDuring);
        QVERIFY(!rig.form->isVisible());
        QCOMPARE(rig.lines(), QStringList{"Чтение выполнено"});
    }

    // With the adapter gone, the connect button's attempt shows "Программатор не подключен" from
    // inside its operation; the operator closes it with the mouse or the keyboard.
    void aBoxOpenedDuringAnOperationTakesInput_data() {
        QTest::addColumn<int>("answerNumber");
        QTest::newRow("click on OK") << static_cast<int>(Answer::ClickOk);
        QTest::newRow("Enter") << static_cast<int>(Answer::Enter);
        QTest::newRow("Space") << static_cast<int>(Answer::Space);
        QTest::newRow("Esc") << static_cast<int>(Answer::Escape);
    }

    void aBoxOpenedDuringAnOperationTakesInput() {
        QFETCH(int, answerNumber);
        const auto answer = static_cast<Answer>(answerNumber);
        StrictBus bus;
        const sim::SimAdapter& adapter = bus.attachAdapter();
        app::ProgramWindows windows(bus); // the toolkit's own boxes
        app::TForm1& form = windows.form1;
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        auto& tabs = *form.findChild<QTabWidget*>(QStringLiteral("PageControl1"));
        tabs.setCurrentIndex(4);
        bus.detach(adapter);

        QString shown;
        bool closedByInput = false;
        DuringOperation reply(
            [] { return qobject_cast<QMessageBox*>(QApplication::activeModalWidget()) != nullptr; },
            [&] {
                auto& box = *qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                shown = box.text();
                switch (answer) {
                case Answer::ClickOk:
                    PostedClick(*box.buttons().constFirst());
                    break;
                case Answer::Enter:
                    PostedKey(box, Qt::Key_Return);
                    break;
                case Answer::Space:
                    PostedKey(box, Qt::Key_Space);
                    break;
                case Answer::Escape:
                    PostedKey(box, Qt::Key_Escape);
                    break;
                }
                closedByInput = !box.isVisible();
                if (!closedByInput) {
                    box.done(QMessageBox::Ok); // so the test ends
                }
            });

        PostedClick(*form.findChild<QToolButton*>(QStringLiteral("SpeedButton1")));

        QVERIFY(reply.done);
        QCOMPARE(shown, QStringLiteral("Программатор не подключен"));
        QVERIFY(closedByInput);
        QCOMPARE(form.operatorLog().lines(), QStringList{kNotConnectedLine});
    }

    // Disabling the pressed button for its operation passes the focus to the next one; the
    // next Space must not start that neighbour (an erase after a read).
    void theFocusReturnsToTheControlThatStartedTheOperation_data() {
        QTest::addColumn<QString>("started");
        QTest::addColumn<bool>("byMouse");
        QTest::newRow("read by mouse") << "Button5" << true;
        QTest::newRow("read by Space") << "Button5" << false;
        QTest::newRow("compare by Space") << "Button4" << false;
        QTest::newRow("write by Space") << "Button3" << false;
    }

    void theFocusReturnsToTheControlThatStartedTheOperation() {
        QFETCH(QString, started);
        QFETCH(bool, byMouse);
        SlowRig slow;
        WindowRig& rig = slow.rig;
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        QPushButton& button = rig.button(started.toLatin1().constData());
        button.setFocus(Qt::TabFocusReason);
        if (byMouse) {
            PostedClick(button);
        } else {
            PostedKey(button, Qt::Key_Space);
        }
        QVERIFY(!rig.lines().isEmpty()); // the operation ran
        QCOMPARE(QApplication::focusWidget(), &button);
    }
};

WINDOW_TEST(OperationInputTest);
#include "OperationInputTest.moc"
