// ELF and S-record files through the Flash and EEPROM opens and the save, and the fuses of an ELF
// file shown decoded before the configuration tab writes them.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "sim/SimChip.h"

#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

// The macro must expand to a string literal, since it is joined to "/firmware/" at compile time.
// The closing slash lets file names be appended directly.
const QString kFirmware = QStringLiteral(STRIZH_TEST_DATA "/firmware/");

// Sixteen bytes make a row: address 0xE4 is 228, so row 14, column 4. The text comes from the
// model, so the cell need not be visible.
QString Cell(QTableView& grid, int address) {
    return grid.model()->data(grid.model()->index(address / 16, address % 16)).toString();
}

// A file that cannot be opened gives an empty array, which then fails the caller's line count
// instead of stopping here.
QByteArray ReadAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class FirmwareFilesTest : public QObject {
    Q_OBJECT
  private slots:
    // One open fills the flash grid, logs the decoded bytes and puts them in Edit3 and Edit4. The
    // configuration write on tab 2 then takes its values from there.
    void elfOpenFillsFlashAndShowsItsFusesBeforeTheirWrite() {
        WindowRig rig(Start::WithChip, 1);
        rig.form->show();
        rig.choose("ComboBox7", 1); // ATmega16
        rig.tabs().setCurrentIndex(0);
        const QString elf = kFirmware + QStringLiteral("whole-chip-atmega16.elf");
        // The path must be queued before the click, because the open asks for it while the click
        // is being handled.
        rig.dialogs.paths.push_back(elf);
        rig.button("Button1").click();
        QCOMPARE(rig.field("Edit1").text(), elf);
        QTableView& flash = rig.windows->form2.grid();
        QCOMPARE(Cell(flash, 0), QStringLiteral("0C"));    // the reset vector's jmp
        QCOMPARE(Cell(flash, 0xE4), QStringLiteral("81")); // .data's first initial value after .text
        QCOMPARE(Cell(flash, 0xEC), QStringLiteral("FF"));

        // In AVR fuses a 1 bit means not programmed. 0xD9 is 1101 1001: OCDEN, JTAGEN, CKOPT,
        // EESAVE and BOOTRST are 1, and the two boot size bits are 00, which gives the 1024-word
        // loader area.
        const QStringList decoded = {
            "Конфигурационные байты из файла:",
            "Младший байт: 0xFF",
            "Внешний кварцевый резонатор: 3.0 - 8.0 МГц",
            "Задержка после сброса 65 мс. Задержка по пробуждении - 16К СК",
            "BODLEVEL: не запрограммирован",
            "BODEN: не запрограммирован",
            "Старший байт: 0xD9",
            "OCDEN: не запрограммирован",
            "JTAGEN: не запрограммирован",
            "CKOPT: не запрограммирован",
            "EESAVE: не запрограммирован",
            "Объем области загрузчика - 1024 слова",
            "BOOTRST: не запрограммирован",
            "Байт блокировки из файла: 0xFC",
        };
        QCOMPARE(rig.lines(), decoded);
        QCOMPARE(rig.field("Edit3").text(), QStringLiteral("0xFF"));
        QCOMPARE(rig.field("Edit4").text(), QStringLiteral("0xD9"));
        QCOMPARE(rig.list("ComboBox3").currentText(),
                 QStringLiteral("Внешний кварцевый резонатор: 3.0 - 8.0 МГц"));

        // The configuration write then sends the file's bytes.
        rig.tabs().setCurrentIndex(2);
        // Queued ahead of the click as well, since the question comes up in the middle of the
        // write. Without a yes the bytes would not be sent.
        rig.dialogs.answers.push_back(true); // from the internal RC oscillator to a crystal
        rig.button("Button12").click();
        QCOMPARE(rig.dialogs.questions.size(), 1);
        // The write's own line stands alone here; the decoded lines are no longer in the list.
        QCOMPARE(rig.lines(), QStringList{"Программирование выполнено"});
        QCOMPARE(rig.adapter->chip().configByte(sim::ConfigByte::Low), 0xFF);
        QCOMPARE(rig.adapter->chip().configByte(sim::ConfigByte::High), 0xD9);
    }

    // The same S-record file goes through the EEPROM open and then the flash open. The flash image
    // it leaves is saved, and a damaged version of the file is opened last, over that image.
    void elfAndSrecordsOpenThroughBothOpensAndSaveAsSrecords() {
        QTemporaryDir dir;
        WindowRig rig(Start::WithChip, 1);
        rig.form->show();
        rig.choose("ComboBox7", 1);

        rig.tabs().setCurrentIndex(1);
        rig.dialogs.paths.push_back(kFirmware + QStringLiteral("whole-chip-atmega16.elf"));
        rig.button("Button7").click();
        QTableView& eeprom = rig.windows->form3.grid();
        QCOMPARE(Cell(eeprom, 0), QStringLiteral("C0"));
        // The file's EEPROM data ends at address 23; the next cell is blank.
        QCOMPARE(Cell(eeprom, 23), QStringLiteral("C0"));
        QCOMPARE(Cell(eeprom, 24), QStringLiteral("FF"));
        QCOMPARE(rig.field("Edit3").text(), QStringLiteral("0xFF")); // the EEPROM open takes no fuses
        QVERIFY(rig.lines().isEmpty());

        const QString s19 = dir.filePath(QStringLiteral("data.S19"));
        QFile file(s19);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The checksum is the complement of the low byte of the sum of count, address and data:
        // 06+00+00+01+02+03 is 0C, which gives F3. The count 06 covers two address bytes, three
        // data bytes and the checksum.
        file.write("S0090000535452495A4812\r\nS1060000010203F3\r\nS5030001FB\r\nS9030000FC\r\n");
        file.close();
        rig.dialogs.paths.push_back(s19);
        rig.button("Button7").click();
        QCOMPARE(Cell(eeprom, 2), QStringLiteral("03"));
        QCOMPARE(Cell(eeprom, 3), QStringLiteral("FF"));

        rig.tabs().setCurrentIndex(0);
        rig.dialogs.paths.push_back(s19);
        rig.button("Button1").click();
        QTableView& flash = rig.windows->form2.grid();
        QCOMPARE(Cell(flash, 0), QStringLiteral("01"));
        // S-records carry no fuses, so this flash open logs nothing, unlike the ELF one.
        QVERIFY(rig.lines().isEmpty());

        const QString saved = dir.filePath(QStringLiteral("saved.srec"));
        rig.dialogs.paths.push_back(saved);
        rig.button("Button2").click();
        QCOMPARE(rig.lines(), QStringList{"Информация сохранена в файл: \"" + saved + "\""});
        // Splitting at the line feed leaves the carriage return on each line, which is why the
        // expected records end in \r.
        const QList<QByteArray> lines = ReadAll(saved).split('\n');
        QCOMPARE(lines.size(), 1 + 1024 + 2 + 1); // header, 16 KiB in 16-byte records, count, end, ""
        // The count 0x13 is 19: two address bytes, sixteen data bytes and the checksum. The three
        // bytes from the file are followed by FF fill.
        QVERIFY(lines.at(1).startsWith("S1130000010203FF"));
        // 0x0400 is the 1024 data records, and 03+04+00 is 07, whose complement is F8.
        QCOMPARE(lines.at(1025), QByteArray("S5030400F8\r"));
        QCOMPARE(lines.at(1026), QByteArray("S9030000FC\r"));

        // A bad checksum is named in the log.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The right checksum is F3, so F4 is off by one.
        file.write("S1060000010203F4\r\n");
        file.close();
        rig.dialogs.paths.push_back(s19);
        rig.button("Button1").click();
        QCOMPARE(rig.lines(), QStringList{"Ошибка в строке 1 файла S-записей: неверная контрольная сумма"});
        // This cell held 01 before. A failed open leaves the flash blank, not the earlier image.
        QCOMPARE(Cell(flash, 0), QStringLiteral("FF"));
    }

    void elfForAnotherMachineIsRefusedWithItsName() {
        WindowRig rig(Start::WithChip, 1);
        rig.form->show();
        rig.choose("ComboBox7", 1);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("true.elf"));
        // The test relies on the host: /bin/true must be an x86-64 ELF file, or the machine named
        // in the message will differ. The copy gives it an .elf name.
        QVERIFY(QFile::copy(QStringLiteral("/bin/true"), path));
        rig.dialogs.paths.push_back(path);
        rig.button("Button1").click();
        QCOMPARE(rig.lines(),
                 QStringList{"ELF-файл \"" + path +
                             "\" не загружен: файл собран для x86-64 (машина 62), а не для AVR"});
        QCOMPARE(Cell(rig.windows->form2.grid(), 0), QStringLiteral("FF"));
        // The refused file changes neither the image nor the configuration fields.
        QCOMPARE(rig.field("Edit4").text(), QStringLiteral("0xFF"));
    }
};

WINDOW_TEST(FirmwareFilesTest);

#include "FirmwareFilesTest.moc"
