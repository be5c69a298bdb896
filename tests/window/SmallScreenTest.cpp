// On a 1024×768 screen the main window starts centred; an image window shown beside it must
// neither cover it nor leave the screen.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "app/WindowPlacement.h"

#include <QGuiApplication>
#include <QScreen>

using namespace strizh;
using namespace strizh::windowtest;

// Checks that the main window and an image window end up side by side, first with real windows and
// then with plain rectangles given to PlaceImageBesideMain. The first test presses a button, then
// compares the frames of both windows with the screen and with the main window's earlier place. It
// is registered for the small-screen run and depends on the screen size of that run.
class SmallScreenTest : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test pairs this with the slot of the same name without _data and runs that slot once per
    // row; QFETCH finds the columns by name.
    void thePairEndsAtTheScreensRightEdge_data() {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<bool>("eeprom");
        QTest::newRow("Flash buffer") << "Button19" << false;
        QTest::newRow("EEPROM buffer") << "Button18" << true;
        QTest::newRow("Flash read") << "Button5" << false;
    }

    void thePairEndsAtTheScreensRightEdge() {
        QFETCH(QString, pressed);
        QFETCH(bool, eeprom);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(screen.size(), QSize(1024, 768));
        WindowRig rig;
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        // The button pressed below must lie on the current tab to be clickable: Button18 is on tab
        // 1, the other two on tab 0.
        rig.tabs().setCurrentIndex(eeprom ? 1 : 0);
        const QRect before = rig.form->frameGeometry();
        QVERIFY(before.left() > 200); // centred

        // The temporary byte array lives until the end of the whole statement, so the pointer
        // stays valid during the lookup.
        PostedClick(rig.button(pressed.toLatin1().constData()));

        // The cast gives both branches the common type QWidget; form2 and form3 are of different
        // classes.
        QWidget& image = eeprom ? static_cast<QWidget&>(rig.windows->form3) : rig.windows->form2;
        QVERIFY(image.isVisible());
        const QRect main = rig.form->frameGeometry();
        const QRect shown = image.frameGeometry();
        QCOMPARE(shown.right(), screen.right());
        QCOMPARE(shown.left(), main.left() + 470);
        QCOMPARE(shown.top(), main.top());
        QCOMPARE(main.top(), before.top());
        QVERIFY(main.left() < before.left());
        QVERIFY2(!main.intersects(shown), "the image window covers the main window");
        QCOMPARE(image.windowHandle()->transientParent(), rig.form->windowHandle());
    }

    void placementOfThePair_data() {
        QTest::addColumn<QRect>("screen");
        QTest::addColumn<QRect>("main");
        QTest::addColumn<QPoint>("mainAt");
        QTest::addColumn<QPoint>("imageAt");
        QTest::addColumn<bool>("fits");
        const QRect main(283, 100, 468, 600);
        // The pair needs 470 + 460 = 930 pixels. From 283 it ends at 1213, within 1600, so the
        // main window stays where it is.
        QTest::newRow("room on the right")
            << QRect(0, 0, 1600, 900) << main << QPoint(283, 100) << QPoint(753, 100) << true;
        // 283 + 930 exceeds 1024, so the main window moves left to 1024 - 930 = 94 and the image
        // window stands at 94 + 470 = 564.
        QTest::newRow("1024 wide, centred")
            << QRect(0, 0, 1024, 768) << main << QPoint(94, 100) << QPoint(564, 100) << true;
        QTest::newRow("exactly wide enough")
            << QRect(0, 0, 930, 768) << main << QPoint(0, 100) << QPoint(470, 100) << true;
        // The same shift counted from the screen's own left edge: 1600 + 94 = 1694.
        QTest::newRow("second screen on the right") << QRect(1600, 0, 1024, 768) << main.translated(1600, 0)
                                                    << QPoint(1694, 100) << QPoint(2164, 100) << true;
        // The main window goes to 0 and 800 - 470 = 330 pixels remain, less than 460 but above the
        // minimum of 200.
        QTest::newRow("800 wide: the image window narrower beside it")
            << QRect(0, 0, 800, 600) << main << QPoint(0, 100) << QPoint(470, 100) << true;
        // Only 600 - 470 = 130 pixels would remain, below 200, so the image window keeps its full
        // width, ends at the screen's edge (600 - 460 = 140) and overlaps the main window.
        QTest::newRow("too narrow even for a few cells")
            << QRect(0, 0, 600, 600) << main << QPoint(0, 100) << QPoint(140, 100) << false;
    }

    // The image window's frame is 460 × 500, and no less than 200 × 150.
    void placementOfThePair() {
        QFETCH(QRect, screen);
        QFETCH(QRect, main);
        QFETCH(QPoint, mainAt);
        QFETCH(QPoint, imageAt);
        QFETCH(bool, fits);
        const app::PairPlacement placement =
            app::PlaceImageBesideMain(screen, main, QSize(460, 500), 470, QSize(200, 150));
        QCOMPARE(placement.mainWindow, mainAt);
        QCOMPARE(placement.imageWindow, imageAt);
        QCOMPARE(placement.fits, fits);
        // The expected width is what remains to the right of the image window, at most 460;
        // right() + 1 is the first pixel beyond the screen.
        const int width = fits ? std::min(460, screen.right() + 1 - imageAt.x()) : 460;
        QCOMPARE(placement.imageFrame, QSize(width, std::min(500, screen.bottom() + 1 - main.top())));
    }
};

SMALL_SCREEN_WINDOW_TEST(SmallScreenTest);
#include "SmallScreenTest.moc"
