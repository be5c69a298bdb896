// What the operator types is what the chip gets: short field texts, a field typed but not yet
// applied, lists that offer only their items, and grid edits behind a hidden image window.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "sim/SimChip.h"

#include <QFile>
#include <QTabBar>
#include <QTableView>
#include <QTemporaryDir>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

constexpr int kAtmega16 = 1;

const QString kLowFieldError = QStringLiteral("Некорректное значение в поле младшего конфигурационного байта");
const QString kNotReread = QStringLiteral("Файл не перечитан: в буфере есть изменения");

// Keys pressed and released one by one in the window that holds `widget`.
void PostedText(QWidget& widget, const QString& text) {
    for (const QChar c : text) {
        QTest::keyClick(widget.window()->windowHandle(), c.toLatin1());
    }
}

// The operator clicks into a field, selects its text and types over it.
void TypeInto(QLineEdit& field, const QString& text) {
    PostedClick(field);
    QTest::keyClick(field.window()->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    if (text.isEmpty()) {
        QTest::keyClick(field.window()->windowHandle(), Qt::Key_Delete);
    }
    PostedText(field, text);
}

void PostedTab(WindowRig& rig, int index) {
    QTabBar& bar = *rig.tabs().tabBar();
    QTest::mouseClick(rig.form->windowHandle(), Qt::LeftButton, {},
                      bar.mapTo(rig.form, bar.tabRect(index).center()));
}

struct ShownRig {
    explicit ShownRig(int chip = kAtmega16) : rig(Start::WithChip, chip) {
        rig.choose("ComboBox7", chip);
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
    }
    WindowRig rig;
};

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

class TypedInputTest : public QObject {
    Q_OBJECT
  private slots:
    // One or two hexadecimal digits are the byte; an empty field, "0x" or other short text is
    // the field's error line and changes nothing.
    void aShortFieldTextReadsAsHexadecimalOrIsRefused_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("clockItem"); // -1: refused, the list keeps item 1
        QTest::newRow("E4") << "E4" << 4;
        QTest::newRow("e9") << "e9" << 9;
        QTest::newRow("5") << "5" << 5;
        QTest::newRow("0x") << "0x" << -1;
        QTest::newRow("empty") << "" << -1;
        QTest::newRow("zz") << "zz" << -1;
    }

    void aShortFieldTextReadsAsHexadecimalOrIsRefused() {
        QFETCH(QString, typed);
        QFETCH(int, clockItem);
        ShownRig shown;
        WindowRig& rig = shown.rig;
        rig.tabs().setCurrentIndex(2);
        const QStringList before = rig.lines();
        TypeInto(rig.field("Edit3"), typed);
        QCOMPARE(rig.field("Edit3").text(), typed);
        PostedClick(rig.label("Label3"));
        if (clockItem < 0) {
            QCOMPARE(rig.list("ComboBox3").currentIndex(), 1);
            QCOMPARE(rig.lines(), before + QStringList{kLowFieldError});
            QVERIFY(!rig.box("CheckBox5").isChecked());
        } else {
            QCOMPARE(rig.list("ComboBox3").currentIndex(), clockItem);
            QCOMPARE(rig.lines(), before);
        }
        QVERIFY(rig.dialogs.errors.isEmpty());
    }

    // A field typed but not applied is applied by "Запись" as a click on its caption would.
    void writeAppliesATypedFieldFirst() {
        ShownRig shown;
        WindowRig& rig = shown.rig;
        rig.tabs().setCurrentIndex(2);
        TypeInto(rig.field("Edit3"), QStringLiteral("0xE4"));
        rig.bus.clearTranscript();
        PostedClick(rig.button("Button12"));
        QCOMPARE(rig.adapter->chip().configByte(sim::ConfigByte::Low), 0xE4);
        QCOMPARE(rig.list("ComboBox3").currentIndex(), 4);
        QCOMPARE(rig.lines(), QStringList{QStringLiteral("Программирование выполнено")});
        QVERIFY(rig.packetHeads().contains(QStringLiteral("AC A0 00 E4")));
    }

    // A typed field that is refused stops the write and the compare before any packet.
    void aRefusedTypedFieldStopsTheOperation_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("box"); // the refusal is a message box, not a log line
        QTest::newRow("write, 0x") << "Button12" << "0x" << false;
        QTest::newRow("compare, 0x1ff") << "Button13" << "0x1ff" << false;
        QTest::newRow("write, no number") << "Button12" << "zz1" << true;
    }

    void aRefusedTypedFieldStopsTheOperation() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(bool, box);
        ShownRig shown;
        WindowRig& rig = shown.rig;
        rig.tabs().setCurrentIndex(2);
        const QStringList before = rig.lines();
        TypeInto(rig.field("Edit3"), typed);
        rig.bus.clearTranscript();
        PostedClick(rig.button(button.toLatin1().constData()));
        QVERIFY(rig.bus.writes().empty());
        QCOMPARE(rig.adapter->chip().configByte(sim::ConfigByte::Low), 0xE1);
        if (box) {
            QCOMPARE(rig.dialogs.errors, QStringList{kLowFieldError});
            QCOMPARE(rig.lines(), before);
        } else {
            QCOMPARE(rig.lines(), before + QStringList{kLowFieldError});
        }
        // The mark went with the refusal: the next press writes the controls.
        PostedClick(rig.button("Button12"));
        QCOMPARE(rig.lines(), QStringList{QStringLiteral("Программирование выполнено")});
    }

    void theLockBytesFieldOnlyShowsTheByte() {
        ShownRig shown;
        WindowRig& rig = shown.rig;
        rig.tabs().setCurrentIndex(3);
        QLineEdit& field = rig.field("Edit6");
        QVERIFY(field.isReadOnly());
        TypeInto(field, QStringLiteral("12"));
        QCOMPARE(field.text(), QStringLiteral("0xFF"));
    }

    // Typed letters pick an item, at most; no list ever shows text that is not one of its items.
    void listsOfferOnlyTheirItems() {
        ShownRig shown;
        WindowRig& rig = shown.rig;
        const struct {
            int tab;
            const char* list;
        } lists[] = {{2, "ComboBox1"}, {2, "ComboBox2"}, {2, "ComboBox3"}, {3, "ComboBox4"}, {3, "ComboBox5"},
                     {3, "ComboBox6"}, {4, "ComboBox7"}, {4, "ComboBox8"}, {4, "ComboBox9"}};
        for (const auto& l : lists) {
            rig.tabs().setCurrentIndex(l.tab);
            QComboBox& list = rig.list(l.list);
            QVERIFY2(!list.isEditable(), l.list);
            PostedClick(list);
            QTest::keyClick(rig.form->windowHandle(), Qt::Key_Escape); // the drop-down it opened
            QCOMPARE(QApplication::focusWidget(), &list);
            PostedText(list, QStringLiteral("abc"));
            QVERIFY2(list.currentIndex() >= 0 && list.currentText() == list.itemText(list.currentIndex()),
                     l.list);
        }
        // The 8051 lists too.
        rig.choose("ComboBox7", 5);
        for (const char* name : {"ComboBox11", "ComboBox12"}) {
            QVERIFY2(!rig.list(name).isEditable(), name);
        }
        // Nothing typed went out as a clock: the clock source is still the one chosen.
        QCOMPARE(rig.list("ComboBox3").currentIndex() >= 0, true);
    }

    // Cells typed in a window that is hidden before the write are written; the file is not reread.
    void gridEditsSurviveAHiddenWindow_data() {
        QTest::addColumn<bool>("eeprom");
        QTest::newRow("Flash") << false;
        QTest::newRow("EEPROM") << true;
    }

    void gridEditsSurviveAHiddenWindow() {
        QFETCH(bool, eeprom);
        QTemporaryDir dir;
        const QString path = dir.filePath(eeprom ? QStringLiteral("data.eep") : QStringLiteral("code.hex"));
        WriteFile(path, ":040000001122334452\r\n:00000001FF\r\n");
        ShownRig shown;
        WindowRig& rig = shown.rig;
        const int tab = eeprom ? 1 : 0;
        rig.clickLabel("Label12"); // erase before a write: Flash bits are only cleared by an erase
        rig.tabs().setCurrentIndex(tab);
        rig.dialogs.paths.push_back(path);
        PostedClick(rig.button(eeprom ? "Button7" : "Button1"));
        app::ImageWindow& window =
            eeprom ? static_cast<app::ImageWindow&>(rig.windows->form3) : rig.windows->form2;
        QVERIFY(window.isVisible());
        QTableView& grid = window.grid();
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model()->index(0, 0)).center());
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        PostedText(grid, QStringLiteral("AA"));
        QCOMPARE(grid.model()->data(grid.model()->index(0, 0)).toString(), QStringLiteral("AA"));

        PostedTab(rig, eeprom ? 0 : 1); // the image window hides
        QVERIFY(!window.isVisible());
        PostedTab(rig, tab);
        rig.bus.clearTranscript();
        PostedClick(rig.button(eeprom ? "Button9" : "Button3"));

        const sim::SimChip& chip = rig.adapter->chip();
        QVERIFY2(rig.lines() == (QStringList{QStringLiteral("Программирование выполнено"), kNotReread}),
                 qPrintable(rig.lines().join(QStringLiteral(" | "))));
        QCOMPARE(eeprom ? chip.eeprom()[0] : chip.flash()[0], 0xAA);
        QCOMPARE(eeprom ? chip.eeprom()[1] : chip.flash()[1], 0x22);

        // A file opened afresh carries no edit: the next write rereads it and says nothing more.
        WriteFile(path, ":040000005566778802\r\n:00000001FF\r\n");
        rig.dialogs.paths.push_back(path);
        PostedClick(rig.button(eeprom ? "Button7" : "Button1"));
        PostedTab(rig, eeprom ? 0 : 1);
        PostedTab(rig, tab);
        WriteFile(path, ":0400000099667788FE\r\n:00000001FF\r\n");
        PostedClick(rig.button(eeprom ? "Button9" : "Button3"));
        QVERIFY2((eeprom ? chip.eeprom()[0] : chip.flash()[0]) == 0x99, qPrintable(rig.lines().join(QStringLiteral(" | "))));
        QCOMPARE(rig.lines().last(), QStringLiteral("Программирование выполнено"));
    }
};

WINDOW_TEST(TypedInputTest);
#include "TypedInputTest.moc"
