// On an 800×600 screen the image window cannot stand at its full width beside the main window:
// it stands beside it narrower, its grid scrolling, and every control of the main window stays
// within reach of the mouse.
#include "TestRegistry.h"
#include "WindowRig.h"

#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QTableView>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

// The main window's visible controls whose centre the image window covers.
QStringList CoveredControls(QWidget& form, const QRect& imageFrame) {
    QStringList covered;
    for (QWidget* control : form.findChildren<QWidget*>()) {
        if (control->objectName().isEmpty() || !control->isVisible() || control->window() != &form) {
            continue;
        }
        const QPoint centre = control->mapToGlobal(control->rect().center());
        if (imageFrame.contains(centre)) {
            covered.append(control->objectName());
        }
    }
    return covered;
}

} // namespace

class TinyScreenTest : public QObject {
    Q_OBJECT
  private slots:
    void theImageWindowStandsBesideTheMainWindowNarrower_data() {
        QTest::addColumn<QString>("pressed");
        QTest::addColumn<int>("tab");
        QTest::newRow("Flash buffer") << "Button19" << 0;
        QTest::newRow("EEPROM buffer") << "Button18" << 1;
        QTest::newRow("Flash read") << "Button5" << 0;
    }

    void theImageWindowStandsBesideTheMainWindowNarrower() {
        QFETCH(QString, pressed);
        QFETCH(int, tab);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        QCOMPARE(screen.size(), QSize(800, 600));
        WindowRig rig;
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        rig.tabs().setCurrentIndex(tab);

        PostedClick(rig.button(pressed.toLatin1().constData()));

        app::ImageWindow& image =
            tab == 1 ? static_cast<app::ImageWindow&>(rig.windows->form3) : rig.windows->form2;
        QVERIFY(image.isVisible());
        const QRect main = rig.form->frameGeometry();
        const QRect shown = image.frameGeometry();
        QVERIFY2(!main.intersects(shown), "the image window covers the main window");
        QVERIFY(screen.contains(main));
        QVERIFY(screen.contains(shown));
        QCOMPARE(shown.right(), screen.right());
        QVERIFY(image.width() < 460);
        // The grid scrolls to its last column.
        QTableView& grid = image.grid();
        QVERIFY(grid.horizontalScrollBar()->maximum() > 0);
        QVERIFY(grid.horizontalScrollBar()->isVisible());
        // Every control of every tab stays in reach.
        for (int t = 0; t < rig.tabs().count(); ++t) {
            rig.tabs().setCurrentIndex(t);
            image.show(); // a tab change hides it
            const QStringList covered = CoveredControls(*rig.form, image.frameGeometry());
            QVERIFY2(covered.isEmpty(), qPrintable(covered.join(QLatin1Char(' '))));
        }
    }

    // A click on the main window brings it in front, also where nothing else would.
    void aClickOnTheMainWindowBringsItForward() {
        WindowRig rig;
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        rig.tabs().setCurrentIndex(0);
        PostedClick(rig.button("Button19"));
        app::TForm2& image = rig.windows->form2;
        image.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&image));
        PostedClick(rig.label("Label5"));
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        QVERIFY(image.isVisible());
    }
};

TINY_SCREEN_WINDOW_TEST(TinyScreenTest);
#include "TinyScreenTest.moc"
