// The write buttons against files that gave the image nothing, bad lines and data past the chip:
// nothing is programmed and the log says why.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "sim/ChipSilicon.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

void WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Page loads (0x48 0x40) and EEPROM writes (0xC0) among the packets sent.
int DataPackets(const WindowRig& rig) {
    int count = 0;
    for (const QString& head : rig.packetHeads()) {
        count += head.startsWith(QStringLiteral("48 40")) || head.startsWith(QStringLiteral("C0")) ? 1 : 0;
    }
    return count;
}

const QString kNotProgrammed = QStringLiteral("Микросхема не запрограммирована");
const QString kHexError = QStringLiteral("Ошибка в читаемом HEX-файле");

} // namespace

class WritePathTest : public QObject {
    Q_OBJECT
  private slots:
    // An open that stored nothing leaves the image empty: the write sends no page and keeps the
    // open's reason beside "HEX-массив пуст".
    void openThatStoredNothingLeavesNothingToWrite() {
        QTemporaryDir dir;
        const QString unknown = dir.filePath(QStringLiteral("FW.Hex"));
        WriteFile(unknown, ":0400100001020304E2\r\n:00000001FF\r\n");
        const QString missing = dir.filePath(QStringLiteral("missing.hex"));
        const QString folder = dir.filePath(QStringLiteral("folder.hex"));
        QVERIFY(QDir().mkdir(folder));
        const struct {
            QString path;
            QString reason;
        } cases[] = {
            {unknown, "Формат файла не распознан по расширению, файл не загружен: \"" + unknown + "\""},
            {missing, "Не удалось прочитать файл: \"" + missing + "\""},
            {folder, "Не удалось прочитать файл: \"" + folder + "\""},
        };
        for (const auto& c : cases) {
            WindowRig rig;
            rig.form->show();
            rig.clickLabel("Label8"); // verify after
            rig.dialogs.paths.push_back(c.path);
            rig.button("Button1").click();
            QCOMPARE(rig.lines(), QStringList{c.reason});
            QVERIFY(rig.windows->form2.isVisible());
            const auto before = rig.bus.writes().size();
            rig.button("Button3").click();
            QCOMPARE(rig.lines(), (QStringList{c.reason, QStringLiteral("HEX-массив пуст")}));
            QCOMPARE(rig.bus.writes().size(), before);
        }
    }

    // CR-only line ends and empty lines load every record; two records on one line are a bad
    // line, and a write that reloads such a file (window hidden) programs nothing: Flash and
    // EEPROM alike.
    void reloadWithBadLinesProgramsNothing() {
        QTemporaryDir dir;
        const struct {
            QByteArray text;
            bool programmed;
        } cases[] = {
            {":0400100001020304E2\r:0400200005060708C2\r:00000001FF\r", true},
            {":0400100001020304E2\r\n:0400200005060708C2\r\n:00000001FF\r\n\r\n", true},
            {":0400100001020304E2:0400200005060708C2\r\n:00000001FF\r\n", false},
            {":0400100001020304E2\r\n:0400200005060708C2 x\r\n", false},
        };
        for (const auto& c : cases) {
            for (const bool eeprom : {false, true}) {
                const QString path = dir.filePath(eeprom ? QStringLiteral("data.eep") : QStringLiteral("fw.hex"));
                WriteFile(path, c.text);
                WindowRig rig(Start::WithChip, 1); // ATmega16
                rig.form->show();
                rig.choose("ComboBox7", 1);
                rig.clickLabel("Label8"); // verify after
                rig.tabs().setCurrentIndex(eeprom ? 1 : 0);
                rig.dialogs.paths.push_back(path);
                rig.button(eeprom ? "Button7" : "Button1").click();
                // Hide the image window: the write reloads the file.
                rig.tabs().setCurrentIndex(eeprom ? 0 : 1);
                rig.tabs().setCurrentIndex(eeprom ? 1 : 0);
                rig.button(eeprom ? "Button9" : "Button3").click();
                const auto& memory = eeprom ? rig.adapter->chip().eeprom() : rig.adapter->chip().flash();
                if (c.programmed) {
                    QCOMPARE(rig.lines(), QStringList{"Совпадение"});
                    QCOMPARE(memory[0x13], 0x04);
                    QCOMPARE(memory[0x23], 0x08);
                } else {
                    QCOMPARE(rig.lines(), (QStringList{kHexError, kNotProgrammed}));
                    QCOMPARE(DataPackets(rig), 0);
                    QCOMPARE(memory[0x23], 0xFF);
                }
            }
        }
    }

    // A file for ATmega128 opened with ATmega16 selected: the open names the first address past
    // the chip, the write refuses, and the right chip writes it. Text that an earlier open left
    // past the chip never blocks a later file.
    void dataPastTheChipIsRefusedUntilTheRightChipIsSelected() {
        QTemporaryDir dir;
        const QString big = dir.filePath(QStringLiteral("big.hex"));
        WriteFile(big, ":0100000011EE\r\n:01400100338B\r\n:01400000229D\r\n:00000001FF\r\n");
        const QString small = dir.filePath(QStringLiteral("small.hex"));
        WriteFile(small, ":0100000044BB\r\n");
        const QString pastLine =
            QStringLiteral("Файл содержит данные за пределами памяти микросхемы, начиная с адреса: 4000h");
        WindowRig rig(Start::WithChip, 3); // an ATmega128 in the socket
        rig.form->show();
        rig.choose("ComboBox7", 1); // ATmega16 selected
        rig.dialogs.paths.push_back(big);
        rig.button("Button1").click();
        QCOMPARE(rig.lines(), QStringList{pastLine});
        rig.button("Button3").click();
        QCOMPARE(rig.lines(), (QStringList{pastLine, kNotProgrammed}));
        QCOMPARE(DataPackets(rig), 0);

        rig.choose("ComboBox7", 3); // ATmega128: the data stayed stored and now fits
        rig.button("Button3").click();
        QCOMPARE(rig.lines(), QStringList{"Программирование выполнено"});
        QCOMPARE(rig.adapter->chip().flash()[0x4001], 0x33);

        rig.choose("ComboBox7", 1);
        rig.dialogs.paths.push_back(small);
        rig.button("Button1").click();
        QCOMPARE(rig.lines(), QStringList{});
        const int sent = DataPackets(rig);
        rig.button("Button3").click();
        QCOMPARE(rig.lines(), QStringList{"Программирование выполнено"});
        QVERIFY(DataPackets(rig) > sent);
    }

    // The image window stays open after an open, so the write does not reload: a file whose open
    // found a corrupt record or records that disagree is refused by the write, Flash and EEPROM
    // alike, until a good file is opened or the chip is read.
    void openWithFaultsIsRefusedUntilAGoodFileOrARead() {
        QTemporaryDir dir;
        const QString conflict =
            QStringLiteral("Перекрывающиеся записи файла содержат разные данные по адресу: 11h");
        const struct {
            QByteArray text;
            QStringList lines;
        } cases[] = {
            {":0400100001021304E2\r\n:01002000558A\r\n", {kHexError}}, // a digit flipped in the first
            {":0400100001020304E2\r\n:010011009955\r\n", {conflict}},
        };
        for (const auto& c : cases) {
            for (const bool eeprom : {false, true}) {
                const QString path =
                    dir.filePath(eeprom ? QStringLiteral("data.eep") : QStringLiteral("fw.hex"));
                WriteFile(path, c.text);
                WindowRig rig(Start::WithChip, 1); // ATmega16
                rig.form->show();
                rig.choose("ComboBox7", 1);
                rig.tabs().setCurrentIndex(eeprom ? 1 : 0);
                rig.dialogs.paths.push_back(path);
                rig.button(eeprom ? "Button7" : "Button1").click();
                QCOMPARE(rig.lines(), c.lines);
                QVERIFY(eeprom ? rig.windows->form3.isVisible() : rig.windows->form2.isVisible());
                rig.button(eeprom ? "Button9" : "Button3").click();
                QCOMPARE(rig.lines(), c.lines + QStringList{kNotProgrammed});
                QCOMPARE(DataPackets(rig), 0);
            }
        }

        WindowRig rig(Start::WithChip, 1);
        rig.form->show();
        rig.choose("ComboBox7", 1);
        const QString bad = dir.filePath(QStringLiteral("bad.hex"));
        WriteFile(bad, cases[0].text);
        const QString good = dir.filePath(QStringLiteral("good.hex"));
        WriteFile(good, ":0400100001020304E2\r\n");
        rig.dialogs.paths.push_back(bad);
        rig.button("Button1").click();
        rig.button("Button5").click(); // a read: the image now holds the chip
        rig.button("Button3").click();
        QCOMPARE(rig.lines(), QStringList{"Программирование выполнено"});
        rig.dialogs.paths.push_back(bad);
        rig.button("Button1").click();
        rig.dialogs.paths.push_back(good);
        rig.button("Button1").click();
        rig.button("Button3").click();
        QCOMPARE(rig.lines(), QStringList{"Программирование выполнено"});
        QCOMPARE(rig.adapter->chip().flash()[0x13], 0x04);
    }

    // An ELF file names the chip it was built for; the write refuses one for another chip, and a chip
    // with no avr-gcc device of its own takes one of its architecture, naming the device.
    void elfForAnotherChipIsNotWritten() {
        const QString firmware = QStringLiteral(STRIZH_TEST_DATA "/firmware/");
        const QString other = QStringLiteral("ELF-файл собран для другой микросхемы: ");
        const struct {
            int chip;
            QString file;
            QString line;
            bool written;
        } cases[] = {
            {1, "no-signature-atmega8535.elf", other + "atmega8535 (avr4), а выбрана Atmega16 (avr5)", false},
            {1, "whole-chip-atmega8535.elf", other + "atmega8535 (avr4), а выбрана Atmega16 (avr5)", false},
            {1, "no-note-avr4.elf",
             other + "архитектуры avr4 (устройство в файле не указано), а выбрана Atmega16 (avr5)", false},
            {5, "no-signature-atmega8535.elf",
             "ELF-файл собран для AVR: atmega8535 (avr4), а выбрана микросхема ЛМ201, совместимая с 8051",
             false},
            {0, "no-signature-atmega8535.elf", "ELF-файл собран для atmega8535 (avr4)", true},
            {0, "whole-chip-atmega8535.elf", "ELF-файл собран для atmega8535 (avr4)", true},
            {1, "no-note-avr5.elf", "", true},
        };
        for (const auto& c : cases) {
            WindowRig rig(Start::WithChip, c.chip);
            rig.form->show();
            rig.choose("ComboBox7", c.chip);
            rig.dialogs.paths.push_back(firmware + c.file);
            rig.button("Button1").click();
            QVERIFY2(c.line.isEmpty() || rig.lines().contains(c.line), qPrintable(c.file));
            // The fuses and lock of firmware for another chip do not reach their tabs either.
            QCOMPARE(rig.lines().contains(QStringLiteral("Байт блокировки из файла: 0xFC")),
                     c.written && c.file.startsWith(QStringLiteral("whole-chip")));
            rig.button("Button3").click();
            if (c.written) {
                QCOMPARE(rig.lines(), QStringList{"Программирование выполнено"});
                QVERIFY(DataPackets(rig) > 0);
            } else {
                QCOMPARE(rig.lines(), (QStringList{c.line, kNotProgrammed}));
                QCOMPARE(DataPackets(rig), 0);
            }
        }
    }

    // With erase first on, an older ЛМ101 off its RC oscillator refuses the erase: the refusal
    // line, then the line that the Flash was not programmed.
    void refusedEraseSaysTheFlashWasNotProgrammed() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("fw.hex"));
        WriteFile(path, ":0400100001020304E2\r\n");
        WindowRig rig(Start::WithChip, 0);
        rig.adapter->chip().setSignature(sim::kOlderLm101Signature);
        rig.adapter->chip().setConfigByte(sim::ConfigByte::Low, 0xEF);
        rig.form->show();
        rig.clickLabel("Label12"); // erase first
        rig.dialogs.paths.push_back(path);
        rig.button("Button1").click();
        rig.button("Button3").click();
        QCOMPARE(rig.lines(),
                 (QStringList{"В микросхемах с маркировкой 1443 (партия 8) и ранее, запись блокировочной "
                              "информации возможна только в режиме тактирования от внутреннего RC генератора",
                              "Flash-память не запрограммирована"}));
        QCOMPARE(DataPackets(rig), 0);
    }
};

WINDOW_TEST(WritePathTest);
#include "WritePathTest.moc"
