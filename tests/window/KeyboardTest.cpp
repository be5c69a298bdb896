// The main window by keyboard: Enter presses the focused button as Space does, and the focus
// comes back to the button that started an operation however it ended.
#include "TestRegistry.h"
#include "WindowRig.h"

#include <QApplication>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class KeyboardTest : public QObject {
    Q_OBJECT
  private slots:
    void enterPressesTheFocusedButton_data() {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("keypad Enter") << int(Qt::Key_Enter);
        QTest::newRow("Space") << int(Qt::Key_Space);
    }

    void enterPressesTheFocusedButton() {
        QFETCH(int, key);
        WindowRig rig;
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        rig.tabs().setCurrentIndex(2);
        QPushButton& read = rig.button("Button14");
        read.setFocus(Qt::TabFocusReason);
        rig.bus.clearTranscript();
        QTest::keyClick(rig.form->windowHandle(), static_cast<Qt::Key>(key));
        QCOMPARE(rig.lines(), QStringList{QStringLiteral("Чтение выполнено")});
        QCOMPARE(rig.packetHeads(),
                 (QStringList{"AC 53 00 00", "50 00 00 00", "58 08 00 00", "AA AA 00 00"}));
        QCOMPARE(QApplication::focusWidget(), &read);
    }

    // Enter in a byte field is no button press: it only marks the field as typed.
    void enterInAFieldPressesNothing() {
        WindowRig rig;
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        rig.tabs().setCurrentIndex(2);
        rig.field("Edit3").setFocus(Qt::TabFocusReason);
        rig.bus.clearTranscript();
        const QStringList before = rig.lines();
        QTest::keyClick(rig.form->windowHandle(), Qt::Key_Return);
        QVERIFY(rig.bus.writes().empty());
        QCOMPARE(rig.lines(), before);
        QCOMPARE(rig.label("Label3").palette().color(QPalette::WindowText), QColor(Qt::red));
    }

    // A write refused before any packet ("Ошибка в HEX-массиве") leaves the focus on "Запись":
    // the next Space writes again, it does not compare.
    void theFocusComesBackAfterARefusedWrite() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("code.hex"));
        WriteFile(path, ":040000001122334452\r\n:00000001FF\r\n");
        WindowRig rig;
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        rig.tabs().setCurrentIndex(0);
        rig.dialogs.paths.push_back(path);
        PostedClick(rig.button("Button1"));
        app::TForm2& window = rig.windows->form2;
        QVERIFY(window.isVisible());
        QTableView& grid = window.grid();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          grid.visualRect(grid.model()->index(0, 1)).center());
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        for (const char c : {'G', '5'}) {
            QTest::keyClick(window.windowHandle(), c);
        }
        QTest::keyClick(window.windowHandle(), Qt::Key_Escape);
        QCOMPARE(grid.model()->data(grid.model()->index(0, 1)).toString(), QStringLiteral("G5"));

        PostedClick(rig.button("Button3"));
        const QStringList refused{QStringLiteral("Ошибка в HEX-массиве по адресу: 1h")};
        QCOMPARE(rig.lines(), refused);
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        QCOMPARE(rig.form->focusWidget(), &rig.button("Button3"));
        rig.bus.clearTranscript();
        QTest::keyClick(rig.form->windowHandle(), Qt::Key_Space);
        QCOMPARE(rig.lines(), refused);
        QVERIFY(rig.bus.writes().empty()); // no compare ran
    }
};

WINDOW_TEST(KeyboardTest);
#include "KeyboardTest.moc"
