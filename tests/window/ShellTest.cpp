// The shell: tab change, gestures, caption labels and option switches.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "app/ClickLabel.h"
#include "app/StandardGestures.h"
#include "app/StrokeRecogniser.h"

#include <QPlainTextEdit>
#include <QSignalSpy>

using namespace strizh;
using namespace strizh::windowtest;

// Exercises the window around its tabs: changing tabs, calling FormGesture directly, drawing
// strokes with the mouse and clicking caption labels. A stroke is classified by its horizontal and
// vertical distance, and the resulting gesture moves between tabs, minimises or closes the window.
// Slots that need a red line in the log start without an adapter or plant the line themselves.
class ShellTest : public QObject {
    Q_OBJECT
  private slots:
    void tabChangeClearsARedLineAndHidesTheImageWindows() {
        WindowRig rig(Start::NoAdapter);
        QWidget& flashWindow = rig.windows->form2;
        QWidget& eepromWindow = rig.windows->form3;
        flashWindow.show();
        eepromWindow.show();
        QVERIFY(rig.logIsRed());
        // The window opens on tab 4, so going to 0 is a real change; setting the current index
        // again would emit no currentChanged.
        rig.tabs().setCurrentIndex(0);
        QVERIFY(rig.lines().isEmpty());
        QVERIFY(!rig.logIsRed());
        QVERIFY(flashWindow.isHidden());
        QVERIFY(eepromWindow.isHidden());
    }

    void tabGesturesResetTheViewOnceAndStopAtTheEnds() {
        struct Case {
            int fromTab;
            int gesture;
            int toTab;
        };
        // Left and right move by one tab and stop at 0 and 4, while up and down jump to the first
        // and the last tab.
        const Case cases[] = {
            {0, app::sgiLeft, 0},  {4, app::sgiRight, 4}, {2, app::sgiLeft, 1},
            {2, app::sgiRight, 3}, {0, app::sgiDown, 4},  {3, app::sgiUp, 0},
        };
        for (const Case& c : cases) {
            WindowRig rig(Start::NoAdapter);
            rig.tabs().setCurrentIndex(c.fromTab);
            // Setting the tab above may already have cleared the start-up line, so a fresh red one
            // is planted for the gesture to remove.
            rig.form->adapterLink().log.setColour(report::LogColour::Red);
            rig.form->adapterLink().log.append("старая строка");
            // Created after the tab is set, so that it counts the gesture's signals alone.
            QSignalSpy tabChanges(&rig.tabs(), &QTabWidget::currentChanged);
            rig.form->FormGesture(c.gesture);
            QCOMPARE(rig.tabs().currentIndex(), c.toTab);
            QVERIFY(rig.lines().isEmpty());
            QVERIFY(!rig.logIsRed());
            // The gesture moves the tab without currentChanged, so the clearing checked above is
            // not the work of that signal's handler. It also happens where the tab stays put, as
            // with left on tab 0.
            QCOMPARE(tabChanges.count(), 0);
        }
    }

    void gestureWithoutANameShowsTheMessageOnly() {
        WindowRig rig;
        rig.form->FormGesture(999);
        QCOMPARE(rig.dialogs.messages, QStringList{"Невозможно идентифицировать жест"});
        QCOMPARE(rig.lines(), QStringList{kConnectedLine});
        QCOMPARE(rig.tabs().currentIndex(), 4);
    }

    void downRightClosesAndDownLeftMinimises() {
        WindowRig rig;
        rig.form->show();
        rig.form->FormGesture(app::sgiDownLeft);
        QVERIFY(rig.form->isMinimized());
        rig.form->showNormal();
        rig.form->FormGesture(app::sgiDownRight);
        QVERIFY(!rig.form->isVisible());
    }

    void strokesOnTheLogAndTheWindowBecomeGestures() {
        WindowRig rig;
        rig.form->show();
        // A QPlainTextEdit gets its mouse events through its viewport, so the stroke is drawn
        // there.
        QWidget* log = rig.get<QPlainTextEdit>("Memo1").viewport();
        // Right to left on the log: sgiLeft, from the settings tab to the protection tab.
        QTest::mousePress(log, Qt::LeftButton, {}, QPoint(300, 30));
        QTest::mouseMove(log, QPoint(200, 32));
        QTest::mouseRelease(log, Qt::LeftButton, {}, QPoint(100, 34));
        QCOMPARE(rig.tabs().currentIndex(), 3);
        // Bottom to top on an empty part of a tab page: sgiUp, the first tab.
        QWidget* page = rig.tabs().currentWidget();
        QTest::mousePress(page, Qt::LeftButton, {}, QPoint(400, 180));
        // From (400, 180) to (400, 120) is 60 pixels upwards; no move event is sent, so the two
        // end points must be enough.
        QTest::mouseRelease(page, Qt::LeftButton, {}, QPoint(400, 120));
        QCOMPARE(rig.tabs().currentIndex(), 0);
        // A click is no gesture.
        QTest::mouseClick(page, Qt::LeftButton, {}, QPoint(400, 180));
        QCOMPARE(rig.tabs().currentIndex(), 0);
        QVERIFY(rig.dialogs.messages.isEmpty());
    }

    // The arguments are the horizontal distance, the vertical distance (positive is down) and the
    // threshold. With 30, (-80, 5) is left because 5 is too short to count, (-50, 60) passes on
    // both axes and is down-left, and (10, 10) passes on neither.
    void strokeDirections() {
        using app::StrokeRecogniser;
        QCOMPARE(StrokeRecogniser::Classify(-80, 5, 30), int(app::sgiLeft));
        QCOMPARE(StrokeRecogniser::Classify(80, -5, 30), int(app::sgiRight));
        QCOMPARE(StrokeRecogniser::Classify(3, -60, 30), int(app::sgiUp));
        QCOMPARE(StrokeRecogniser::Classify(0, 60, 30), int(app::sgiDown));
        QCOMPARE(StrokeRecogniser::Classify(-50, 60, 30), int(app::sgiDownLeft));
        QCOMPARE(StrokeRecogniser::Classify(50, 50, 30), int(app::sgiDownRight));
        QCOMPARE(StrokeRecogniser::Classify(10, 10, 30), int(app::sgiNoGesture));
    }

    void captionLabelsToggleTheirBoxes() {
        WindowRig rig;
        auto& erase = rig.get<app::ClickLabel>("Label12");
        QTest::mouseClick(&erase, Qt::LeftButton);
        QVERIFY(rig.box("CheckBox10").isChecked());
        QTest::mouseClick(&erase, Qt::LeftButton);
        QVERIFY(!rig.box("CheckBox10").isChecked());

        rig.clickLabel("Label8");
        QVERIFY(rig.box("CheckBox9").isChecked());

        // Button15 follows CheckBox8, so a click on the label must have the same effect as a
        // change of the box itself, not just move its tick.
        auto& writeEnable = rig.get<app::ClickLabel>("Label27");
        QTest::mouseClick(&writeEnable, Qt::LeftButton);
        QVERIFY(rig.box("CheckBox8").isChecked());
        QVERIFY(rig.button("Button15").isEnabled());
        QTest::mouseClick(&writeEnable, Qt::LeftButton);
        QVERIFY(!rig.box("CheckBox8").isChecked());
        QVERIFY(!rig.button("Button15").isEnabled());
    }
};

WINDOW_TEST(ShellTest);
#include "ShellTest.moc"
