// One operator path per tab, through the controls, on a simulated chip.
#include "TestRegistry.h"
#include "WindowRig.h"

#include <QFile>
#include <QLineEdit>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

// Splitting on CRLF and dropping empty parts gives one entry per record, with nothing extra for
// the last line end. A file that cannot be opened gives an empty list, so callers compare the size
// before they use first() or at().
QStringList FileLines(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return QString::fromLatin1(file.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

// QVERIFY returns from this helper alone: the running test is marked failed, but its slot goes on
// with the next statement. The bytes are flushed when the QFile goes out of scope, so the file is
// complete before the window opens it.
void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Finds the line edit the table has placed over a cell, or null when no cell is being edited.
// Visibility is checked because a closed editor is hidden first and deleted later, and until then
// it is still among the viewport's children.
QLineEdit* OpenEditor(QTableView& grid) {
    for (QLineEdit* editor : grid.viewport()->findChildren<QLineEdit*>()) {
        if (editor->isVisible()) {
            return editor;
        }
    }
    return nullptr;
}

// Row and column count from 1: (2, 1) is model index (1, 0), the byte at address 0x10 with 16
// bytes to a row. No Enter follows the text; the callers go straight on to a button.
void TypeInto(QTableView& grid, int row, int column, const QString& text) {
    grid.setCurrentIndex(grid.model()->index(row - 1, column - 1));
    for (QChar character : text) {
        // Looked up again for each character: the first key goes to the table and opens an editor,
        // and the keys after it have to go to that editor.
        QLineEdit* editor = OpenEditor(grid);
        QTest::keyClick(editor != nullptr ? static_cast<QWidget*>(editor) : &grid, character.toLatin1());
    }
}

void Retype(QLineEdit& field, const QString& text) {
    field.selectAll();
    QTest::keyClick(&field, Qt::Key_Delete);
    QTest::keyClicks(&field, text);
}

} // namespace

// Qt Test runs private slots as tests, so a helper must not be declared among them. Each slot
// builds its own WindowRig and shares no state with the others. A failed QVERIFY or QCOMPARE
// leaves the slot at once, skipping its remaining steps.
class OperatorPathTest : public QObject {
    Q_OBJECT
  private slots:
    void flashOpenWriteVerifyReadEditSave() {
        QTemporaryDir dir;
        const QString hexPath = dir.filePath(QStringLiteral("blink.hex"));
        // Four bytes, 01 to 04, at address 0x10, then the end record. The checksum is the two's
        // complement of the sum of the record's bytes: 04+00+10+00+01+02+03+04 is 1E, which gives
        // E2.
        WriteFile(hexPath, ":0400100001020304E2\r\n:00000001FF\r\n");
        WindowRig rig;
        rig.form->show();
        rig.tabs().setCurrentIndex(0);

        rig.dialogs.paths.push_back(hexPath);
        rig.button("Button1").click();
        QCOMPARE(rig.dialogs.openFilters,
                 QStringList{"HEX Files|*.HEX|BIN files|*.BIN|Файлы ELF|*.elf|Файлы S-record|*.srec *.s19 "
                             "*.s28 *.s37 *.mot"});
        QVERIFY(rig.lines().isEmpty());
        QCOMPARE(rig.field("Edit1").text(), hexPath);
        QVERIFY(rig.windows->form2.isVisible());
        QTableView& grid = rig.windows->form2.grid();
        // 512 rows of 16 bytes make 8192 bytes, so row 1, column 0 is address 0x10, where the
        // file's first byte belongs.
        QCOMPARE(grid.model()->rowCount(), 512);
        QCOMPARE(grid.model()->data(grid.model()->index(1, 0)).toString(), QStringLiteral("01"));

        rig.clickLabel("Label12"); // erase first
        rig.clickLabel("Label8");  // verify after
        // The file defines 0x10 to 0x13, so 0x100 falls in a part of the image it leaves open. The
        // stray 0x5A shows whether the operation replaces such bytes too: 0x00 is expected there
        // afterwards.
        rig.adapter->chip().flash()[0x100] = 0x5A;
        rig.button("Button3").click();
        QCOMPARE(rig.lines(), QStringList{"Совпадение"});
        QCOMPARE(rig.adapter->chip().flash()[0x10], 0x01);
        QCOMPARE(rig.adapter->chip().flash()[0x13], 0x04);
        QCOMPARE(rig.adapter->chip().flash()[0x100], 0x00);
        QVERIFY(rig.button("Button3").isEnabled());
        QCOMPARE(rig.get<QProgressBar>("ProgressBar1").value(), 0);

        // Leaving the tab and coming back hides the data window, so its reappearance below has to
        // come from the read. The grid reference taken earlier stays usable, because the window is
        // hidden and not destroyed.
        rig.tabs().setCurrentIndex(1);
        rig.tabs().setCurrentIndex(0);
        QVERIFY(!rig.windows->form2.isVisible());
        rig.button("Button5").click();
        QCOMPARE(rig.lines(), QStringList{"Чтение выполнено"});
        QVERIFY(rig.windows->form2.isVisible());
        QCOMPARE(rig.field("Edit1").text(), hexPath);
        TypeInto(grid, 1, 1, QStringLiteral("A5"));

        const QString savedPath = dir.filePath(QStringLiteral("saved.hex"));
        rig.dialogs.paths.push_back(savedPath);
        rig.button("Button2").click();
        QCOMPARE(rig.dialogs.saveFilters,
                 QStringList{"HEX Files|*.hex|Файлы S-record|*.srec *.s19 *.s28 *.s37 *.mot hex"});
        QCOMPARE(rig.lines(), QStringList{"Информация сохранена в файл: \"" + savedPath + "\""});
        const QStringList saved = FileLines(savedPath);
        // One address record, 512 data records of 16 bytes and the end record, 514 lines in all.
        // Data lines are compared by their beginnings, which leaves their checksums out.
        QCOMPARE(saved.size(), 1 + 512 + 1);
        QCOMPARE(saved.first(), QStringLiteral(":020000020000FC"));
        QVERIFY(saved.at(1).startsWith(QStringLiteral(":10000000a5000000")));
        QVERIFY(saved.at(2).startsWith(QStringLiteral(":1000100001020304")));
        QCOMPARE(saved.last(), QStringLiteral(":00000001FF"));

        // The edited image differs from the chip at address 0.
        rig.button("Button4").click();
        QCOMPARE(rig.lines().first(), QStringLiteral("Ошибка сравнения по адресу: 0h"));
    }

    void eepromOpenWriteVerifyReadEditSave() {
        QTemporaryDir dir;
        const QString eepPath = dir.filePath(QStringLiteral("DATA.EEP"));
        WriteFile(eepPath, ":0300000011223397\r\n:00000001FF\r\n");
        WindowRig rig(Start::WithChip, 1); // ATmega16: 512 bytes of EEPROM
        rig.form->show();
        rig.choose("ComboBox7", 1);
        rig.tabs().setCurrentIndex(1);

        rig.dialogs.paths.push_back(eepPath);
        rig.button("Button7").click();
        QCOMPARE(rig.dialogs.openFilters,
                 QStringList{"HEX Files|*.HEX|BIN files|*.BIN|EEP Files|*.EEP|Файлы ELF|*.elf|Файлы "
                             "S-record|*.srec *.s19 *.s28 *.s37 *.mot"});
        QCOMPARE(rig.field("Edit2").text(), eepPath);
        QVERIFY(rig.windows->form3.isVisible());
        QCOMPARE(rig.windows->form3.grid().model()->rowCount(), 32);

        rig.clickLabel("Label8"); // verify after
        rig.button("Button9").click();
        QCOMPARE(rig.lines(), QStringList{"Совпадение"});
        QCOMPARE(rig.adapter->chip().eeprom()[1], 0x22);
        QCOMPARE(rig.adapter->chip().eeprom()[3], 0xFF);

        // With the window hidden the write reloads the file named in the field, typed there.
        rig.tabs().setCurrentIndex(0);
        rig.tabs().setCurrentIndex(1);
        Retype(rig.field("Edit2"), QStringLiteral("nothing.eep"));
        rig.button("Button9").click();
        QCOMPARE(rig.lines().last(), QStringLiteral("HEX-массив пуст"));
        Retype(rig.field("Edit2"), eepPath);
        // Spoiling this byte makes the second write observable: otherwise the 0x33 left by the
        // first write would pass the check even if nothing had been written.
        rig.adapter->chip().eeprom()[2] = 0x00;
        rig.button("Button9").click();
        QCOMPARE(rig.lines(), QStringList{"Совпадение"});
        QCOMPARE(rig.adapter->chip().eeprom()[2], 0x33);

        rig.adapter->chip().eeprom()[0x1F] = 0x7E;
        rig.button("Button11").click();
        QCOMPARE(rig.lines(), QStringList{"Чтение выполнено"});
        QVERIFY(rig.windows->form3.isVisible());
        QTableView& grid = rig.windows->form3.grid();
        QCOMPARE(grid.model()->data(grid.model()->index(1, 15)).toString(), QStringLiteral("7E"));
        TypeInto(grid, 2, 1, QStringLiteral("c4"));

        const QString savedPath = dir.filePath(QStringLiteral("eeprom.hex"));
        rig.dialogs.paths.push_back(savedPath);
        rig.button("Button8").click();
        const QStringList saved = FileLines(savedPath);
        QCOMPARE(saved.size(), 34);
        QVERIFY(saved.at(1).startsWith(QStringLiteral(":10000000112233ff")));
        QVERIFY(saved.at(2).startsWith(QStringLiteral(":10001000c4ffffff")));
        // The data digits start at position 9, after the colon, two digits of length, four of
        // address and two of type. Sixteen bytes take the next 32 digits, and the last pair is
        // address 0x1F.
        QVERIFY(saved.at(2).mid(9, 32).endsWith(QStringLiteral("7e")));

        rig.button("Button10").click();
        QCOMPARE(rig.lines().first(), QStringLiteral("Ошибка сравнения по адресу: 10h"));
    }

    // The page has 64 bytes, four rows of 16. Each byte is filled with its own index, so the last
    // cell, row 3 column 15, must show 3F, which is 63; a shifted or repeated row would show
    // another value.
    void userPageOfAnMcs51Chip() {
        WindowRig rig(Start::WithChip, 5); // ЛМ201
        rig.choose("ComboBox7", 5);
        rig.tabs().setCurrentIndex(1);
        for (std::size_t i = 0; i < 64; ++i) {
            rig.adapter->chip().userPage()[i] = static_cast<std::uint8_t>(i);
        }
        rig.field("Edit2").setText(QStringLiteral("old.eep"));
        rig.clickLabel("Label13");
        QVERIFY(rig.box("CheckBox11").isChecked());
        rig.bus.clearTranscript();
        rig.button("Button11").click();
        QCOMPARE(rig.lines(), QStringList{"Чтение выполнено"});
        QCOMPARE(rig.packetHeads().at(1), QStringLiteral("32 00 00 00"));
        QCOMPARE(rig.windows->form3.grid().model()->rowCount(), 4);
        QCOMPARE(rig.field("Edit2").text(), QString());
        QCOMPARE(rig.windows->form3.grid()
                     .model()
                     ->data(rig.windows->form3.grid().model()->index(3, 15))
                     .toString(),
                 QStringLiteral("3F"));

        // Another chip hides the switch and the buttons work on its EEPROM again.
        rig.choose("ComboBox7", 1);
        QVERIFY(rig.hidden("CheckBox11"));
        // The simulated chip is still number 5; the 32 rows, 512 bytes, follow from the chip
        // selected in the list.
        rig.button("Button11").click();
        QCOMPARE(rig.windows->form3.grid().model()->rowCount(), 32);
    }

    void flashReadDrivesItsProgressBarBlockByBlock() {
        WindowRig rig(Start::WithChip, 1); // ATmega16: 128 blocks
        rig.choose("ComboBox7", 1);
        auto& bar = rig.get<QProgressBar>("ProgressBar1");
        // The spy has to be attached before the click, because the whole read runs inside it. The
        // bar takes the values 1 to 127 and then returns to 0, which makes 128 signals; 128 itself
        // is not among them.
        QSignalSpy moves(&bar, &QProgressBar::valueChanged);
        rig.button("Button5").click();
        QCOMPARE(bar.maximum(), 128);
        QCOMPARE(moves.count(), 128);
        for (int block = 1; block < 128; ++block) {
            QCOMPARE(moves.at(block - 1).at(0).toInt(), block);
        }
        QCOMPARE(moves.last().at(0).toInt(), 0);
        QCOMPARE(bar.value(), 0);
    }

    // The failing bulk write lets an exception out of the button's handler, which must end in one
    // error box. A reset count of 1 after two presses shows that the failed press did not count as
    // a reset.
    void anErrorEscapingAHandlerGoesToTheErrorBox() {
        WindowRig rig;
        rig.bus.throwFrom(sim::UsbCall::BulkWrite);
        rig.get<QToolButton>("SpeedButton2").click();
        QCOMPARE(rig.dialogs.errors.size(), 1);
        // The window goes on: the next press resets the target.
        rig.get<QToolButton>("SpeedButton2").click();
        QCOMPARE(rig.adapter->resetCount(), 1);
        QCOMPARE(rig.dialogs.errors.size(), 1);
    }

    void flashWriteWithHiddenWindowAndNoFileReportsAnEmptyImage() {
        WindowRig rig;
        // The transcript is cleared so that the check for no bus writes concerns this press alone:
        // an empty image has to be noticed before anything is sent.
        rig.bus.clearTranscript();
        rig.button("Button3").click();
        QCOMPARE(rig.lines(), QStringList{"HEX-массив пуст"});
        QVERIFY(rig.bus.writes().empty());
    }

    void operationButtonsReportNotConnectedOnce() {
        WindowRig rig(Start::NoAdapter);
        // click() works on a button whose tab is not shown, so the loop can stay on the first tab.
        // It does nothing on a disabled button, and Button15, which starts disabled, is therefore
        // not in the list.
        for (const char* name : {"Button3", "Button4", "Button5", "Button6", "Button12", "Button13",
                                 "Button14", "Button16", "Button17"}) {
            rig.tabs().setCurrentIndex(0);
            rig.button(name).click();
            QCOMPARE(rig.lines(), QStringList{kNotConnectedLine});
            QVERIFY2(rig.logIsRed(), name);
            QVERIFY(rig.button(name).isEnabled());
        }
        // The signature needs no report: a double click on "Микросхема:" then does nothing at all.
        rig.doubleClickLabel("Label5");
        QCOMPARE(rig.lines(), QStringList{kNotConnectedLine});
        QVERIFY(rig.bus.writes().empty());
    }

    void signatureOfTheFirstChip() {
        WindowRig rig;
        rig.doubleClickLabel("Label5");
        QCOMPARE(rig.lines(), (QStringList{"Сигнатура микросхемы:", "1E", "93", "08"}));
    }

    void configurationReadEditWriteAndCompare() {
        WindowRig rig(Start::WithChip, 1); // ATmega16: low 0xE1, high 0x99
        rig.choose("ComboBox7", 1);
        rig.tabs().setCurrentIndex(2);
        rig.button("Button14").click();
        QCOMPARE(rig.lines(), QStringList{"Чтение выполнено"});
        QCOMPARE(rig.field("Edit3").text(), QStringLiteral("0xE1"));
        QCOMPARE(rig.field("Edit4").text(), QStringLiteral("0x99"));
        QVERIFY(!rig.box("CheckBox1").isChecked());
        QVERIFY(rig.box("CheckBox2").isChecked());
        QCOMPARE(rig.list("ComboBox3").currentIndex(), 1);

        rig.box("CheckBox6").click(); // BODEN programmed
        QCOMPARE(rig.field("Edit3").text(), QStringLiteral("0xA1"));

        // A typed value marks its label and applies on a click on it.
        QLineEdit& high = rig.field("Edit4");
        Retype(high, QStringLiteral("0xff"));
        QCOMPARE(rig.label("Label2").palette().color(QPalette::WindowText), QColor(Qt::red));
        rig.clickLabel("Label2");
        // The typed 0xFF comes back as 0xDF: bit 5 stays 0 although a 1 was typed. Bits 2 and 1
        // are now both 1, which puts ComboBox1 at index 3.
        QCOMPARE(high.text(), QStringLiteral("0xDF"));
        QCOMPARE(rig.label("Label2").palette().color(QPalette::WindowText), QColor(Qt::black));
        QVERIFY(!rig.box("CheckBox2").isChecked());
        QCOMPARE(rig.list("ComboBox1").currentIndex(), 3);

        // A clock source picked in the list refills the start-up list for its group.
        rig.choose("ComboBox3", 12);
        QCOMPARE(rig.list("ComboBox2").count(), 8);
        QCOMPARE(rig.list("ComboBox2").currentIndex(), 0);

        rig.clickLabel("Label8"); // verify after
        // From the internal RC oscillator to a crystal: the write asks first.
        rig.dialogs.answers.push_back(true);
        rig.button("Button12").click();
        QCOMPARE(rig.dialogs.questions.size(), 1);
        QCOMPARE(rig.lines(), QStringList{"Совпадение"});
        QCOMPARE(rig.adapter->chip().configByte(sim::ConfigByte::High), 0xDF);
        // The low byte was 0xA1. Its top two bits, 10, are kept, start-up index 0 puts 00 in bits
        // 5 and 4, and the chosen clock source puts 1110 in the low four: 1000 1110 is 0x8E.
        QCOMPARE(rig.adapter->chip().configByte(sim::ConfigByte::Low), 0x8E);

        rig.box("CheckBox5").click();
        rig.button("Button13").click();
        QCOMPARE(rig.lines().first(), QStringLiteral("Ошибка сравнения"));
    }

    void badTypedFieldLeavesItsLine() {
        WindowRig rig;
        QLineEdit& low = rig.field("Edit3");
        Retype(low, QStringLiteral("0x1ff"));
        rig.clickLabel("Label3");
        QCOMPARE(rig.lines().last(),
                 QStringLiteral("Некорректное значение в поле младшего конфигурационного байта"));
        // Without a new key the label is no longer marked: a second click does nothing.
        const QStringList before = rig.lines();
        rig.clickLabel("Label3");
        QCOMPARE(rig.lines(), before);
    }

    void lockChooseWriteReadAndCompare() {
        WindowRig rig(Start::WithChip, 1);
        rig.choose("ComboBox7", 1);
        rig.tabs().setCurrentIndex(3);
        rig.choose("ComboBox4", 1);
        rig.choose("ComboBox5", 2);
        rig.choose("ComboBox6", 3);
        // Each list sets two bits: index 0 gives 11, 1 gives 10, 2 gives 00 and 3 gives 01.
        // ComboBox4 puts 10 in bits 1-0, ComboBox5 00 in bits 3-2, ComboBox6 01 in bits 5-4, and
        // the top two stay 11: 1101 0010 is 0xD2.
        QCOMPARE(rig.field("Edit6").text(), QStringLiteral("0xD2"));
        QVERIFY(!rig.button("Button15").isEnabled());

        // The lock write has to be armed: this click enables Button15, and the write disables it
        // again, so another write needs another click.
        rig.clickLabel("Label27");
        QVERIFY(rig.button("Button15").isEnabled());
        rig.bus.clearTranscript();
        rig.button("Button15").click();
        QCOMPARE(rig.packetHeads(), (QStringList{"AC 53 00 00", "AC E0 00 D2"}));
        QCOMPARE(rig.lines(), QStringList{"Программирование выполнено"});
        QVERIFY(!rig.box("CheckBox8").isChecked());
        QVERIFY(!rig.button("Button15").isEnabled());
        QCOMPARE(rig.adapter->chip().lockByte(), 0xD2);

        rig.choose("ComboBox4", 0);
        rig.choose("ComboBox5", 0);
        rig.button("Button16").click();
        QCOMPARE(rig.lines().first(), QStringLiteral("Ошибка сравнения"));
        rig.button("Button17").click();
        QCOMPARE(rig.lines(), QStringList{"Чтение выполнено"});
        QCOMPARE(rig.list("ComboBox4").currentIndex(), 1);
        QCOMPARE(rig.list("ComboBox5").currentIndex(), 2);
        QCOMPARE(rig.list("ComboBox6").currentIndex(), 3);
        QCOMPARE(rig.field("Edit6").text(), QStringLiteral("0xD2"));
        rig.button("Button16").click();
        QCOMPARE(rig.lines(), QStringList{"Совпадение"});
    }

    void lockDisplayKeepsItsTextAcrossAChipChange() {
        WindowRig rig;
        rig.choose("ComboBox4", 2);
        QCOMPARE(rig.field("Edit6").text(), QStringLiteral("0xFC"));
        // A chip change alone does not recompute the text. It follows the new chip's rules once a
        // lock list is changed, and is then printed without padding, as 0x0.
        rig.choose("ComboBox7", 6);
        QCOMPARE(rig.field("Edit6").text(), QStringLiteral("0xFC"));
        QCOMPARE(rig.list("ComboBox4").count(), 4);
        QVERIFY(rig.hidden("ComboBox5"));
        rig.choose("ComboBox4", 3);
        QCOMPARE(rig.field("Edit6").text(), QStringLiteral("0x0"));
    }
};

WINDOW_TEST(OperatorPathTest);
#include "OperatorPathTest.moc"
