// Start-up: the connection, the first packets, the initial lists and the window's look.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "link/Connection.h"

#include <QPlainTextEdit>
#include <QProgressBar>

using namespace strizh;
using namespace strizh::windowtest;

// Checks what the window has done by the time its constructor returns: the connection attempt, the
// first packets, the log line, the contents of the lists and the look of the controls. Most slots
// take a ready WindowRig. Those that must prepare the bus beforehand, or watch the window being
// destroyed, build the bus and the form by hand, with the bus declared first so that it outlives
// the form.
class StartupTest : public QObject {
    Q_OBJECT
  private slots:
    void withAdapterLogsOneBlackLineAndSendsThreePackets() {
        WindowRig rig(Start::WithChip);
        QCOMPARE(rig.lines(), QStringList{kConnectedLine});
        QVERIFY(!rig.logIsRed());
        QCOMPARE(rig.form->glyphPicture(), link::kGlyphConnected);
        // cacheKey() identifies the shared picture data, so this passes when the button carries
        // the image list's own picture and not merely one that looks alike.
        QCOMPARE(rig.get<QToolButton>("SpeedButton1").icon().cacheKey(),
                 rig.form->imageList().picture(link::kGlyphConnected).cacheKey());
        // Two clock codes go out first and the packet for the chip's family last, the same order
        // as when a chip is chosen.
        QCOMPARE(rig.packetHeads(), (QStringList{"BB CC B1 00", "BB BB A5 00", "EE EE EE EE"}));
        QVERIFY(rig.dialogs.errors.isEmpty());
    }

    void withoutAdapterLogsOneRedLineAndSendsNothing() {
        WindowRig rig(Start::NoAdapter);
        QCOMPARE(rig.lines(), QStringList{kNotConnectedLine});
        QVERIFY(rig.logIsRed());
        QCOMPARE(rig.form->glyphPicture(), link::kGlyphNotConnected);
        QCOMPARE(rig.get<QToolButton>("SpeedButton1").icon().cacheKey(),
                 rig.form->imageList().picture(link::kGlyphNotConnected).cacheKey());
        // The transcript is never cleared here, so this covers the whole start-up.
        QVERIFY(rig.bus.writes().empty());
        QCOMPARE(rig.dialogs.errors, QStringList{"Программатор не подключен"});
    }

    void refusedConfigurationLeavesTheLinkMarkedConnected() {
        sim::VirtualBus bus;
        bus.attachAdapter().insertChip(0);
        // The refusal has to be set before the form exists, because the form connects in its
        // constructor; hence no WindowRig here.
        bus.refuseConfiguration();
        ScriptedDialogs dialogs;
        app::TForm1 form(bus, &dialogs);
        QCOMPARE(form.operatorLog().lines().first(), kConnectedLine);
        // The line break is part of the entry, which still takes a single place in lines().
        QCOMPARE(form.operatorLog().lines().at(1), QStringLiteral("Ошибка конфигурации\n"));
        QCOMPARE(form.glyphPicture(), link::kGlyphConnected);
        // The three start-up commands still go to the closed link: eight hint lines each.
        QCOMPARE(form.operatorLog().lines().size(), 2 + 3 * 8);
    }

    void initialStateIsThatOfTheFirstChip() {
        WindowRig rig;
        QCOMPARE(rig.list("ComboBox7").currentText(), QStringLiteral("ЛМ101"));
        QCOMPARE(rig.list("ComboBox7").count(), 7);
        QCOMPARE(rig.list("ComboBox8").currentText(), QStringLiteral("125кГц"));
        QCOMPARE(rig.list("ComboBox9").currentText(), QStringLiteral("1МГц"));
        QCOMPARE(rig.list("ComboBox1").currentIndex(), 0);
        QCOMPARE(rig.list("ComboBox2").currentIndex(), 2);
        QCOMPARE(rig.list("ComboBox3").currentIndex(), 1);
        QCOMPARE(rig.list("ComboBox3").count(), 13);
        QCOMPARE(rig.list("ComboBox4").count(), 3);
        for (const char* name : {"ComboBox11", "ComboBox12", "CheckBox11", "Label13", "CheckBox12",
                                 "CheckBox13", "Label7", "Edit8"}) {
            QVERIFY2(rig.hidden(name), name);
        }
        // CheckBox12 is ticked although it is hidden for this chip; hidden controls keep their
        // values, and Edit8 below holds 0xFF in the same way.
        QVERIFY(rig.box("CheckBox12").isChecked());
        QVERIFY(!rig.box("CheckBox9").isChecked());
        QVERIFY(!rig.box("CheckBox10").isChecked());
        QVERIFY(!rig.button("Button15").isEnabled());
        for (const char* name : {"Edit3", "Edit4", "Edit8", "Edit6"}) {
            QCOMPARE(rig.field(name).text(), QStringLiteral("0xFF"));
        }
        QCOMPARE(rig.label("Label15").text(), QStringLiteral("ЛМ101"));
        QCOMPARE(rig.box("CheckBox1").y(), 14);
        QCOMPARE(rig.box("CheckBox7").pos(), QPoint(222, 40));
    }

    void everyControlCarriesItsName() {
        WindowRig rig;
        const char* names[] = {
            "PageControl1", "TabSheet1", "TabSheet2",    "TabSheet3",  "TabSheet4",   "TabSheet5",
            "Label5",       "Label15",   "Memo1",        "Label21",    "Edit1",       "Button1",
            "Button2",      "Button19",  "SpeedButton2", "Label22",    "Button3",     "Button4",
            "Button5",      "Button6",   "ProgressBar1", "Label4",     "Edit2",       "Button7",
            "Button8",      "Button18",  "CheckBox11",   "Label13",    "Label11",     "Button9",
            "Button10",     "Button11",  "ProgressBar2", "Label3",     "Edit3",       "Label2",
            "Edit4",        "Label7",    "Edit8",        "CheckBox1",  "CheckBox2",   "CheckBox3",
            "CheckBox4",    "CheckBox5", "CheckBox6",    "CheckBox7",  "CheckBox12",  "CheckBox13",
            "ComboBox1",    "ComboBox2", "ComboBox3",    "ComboBox11", "ComboBox12",  "Button12",
            "Button13",     "Button14",  "Label1",       "Edit6",      "ComboBox4",   "ComboBox5",
            "ComboBox6",    "CheckBox8", "Label27",      "Button15",   "Button16",    "Button17",
            "Label10",      "ComboBox7", "Label6",       "ComboBox8",  "Label9",      "ComboBox9",
            "CheckBox9",    "Label8",    "CheckBox10",   "Label12",    "SpeedButton1"};
        for (const char* name : names) {
            // findChild searches through all levels, so a control may sit in any page or
            // container. The tests look controls up by these names, which makes a renamed control
            // fail here with its name.
            QVERIFY2(rig.form->findChild<QWidget*>(QString::fromLatin1(name)) != nullptr, name);
        }
        QCOMPARE(rig.form->objectName(), QStringLiteral("Form1"));
        QCOMPARE(rig.windows->form2.objectName(), QStringLiteral("Form2"));
        QCOMPARE(rig.windows->form3.objectName(), QStringLiteral("Form3"));
        // With its own dialogs the window holds the two file dialogs by name.
        sim::VirtualBus bus;
        bus.attachAdapter().insertChip(0);
        // No dialogs are passed, so the form uses its own instead of the scripted ones.
        app::TForm1 form(bus);
        // The file dialogs are built when first opened, not at start.
        QVERIFY(form.findChild<QObject*>(QStringLiteral("OpenDialog1")) == nullptr);
        QVERIFY(form.findChild<QObject*>(QStringLiteral("SaveDialog1")) == nullptr);
    }

    void windowLooksAsLaidOut() {
        WindowRig rig;
        app::TForm1& form = *rig.form;
        QCOMPARE(form.windowTitle(), QStringLiteral("Программатор СТРИЖ (версия 1.7)"));
        QCOMPARE(form.size(), QSize(457, 321));
        QVERIFY(!(form.windowFlags() & Qt::WindowMaximizeButtonHint));
        QVERIFY(form.windowFlags() & Qt::WindowMinimizeButtonHint);
        QCOMPARE(rig.tabs().currentIndex(), 4);
        // The spaces at the ends of the first and last captions belong to the text and are
        // compared too.
        const QStringList captions{" Flash", "EEPROM", "Конфигурация", "Защита памяти", " Установки "};
        for (int i = 0; i < captions.size(); ++i) {
            QCOMPARE(rig.tabs().tabText(i), captions[i]);
        }
        auto& memo = rig.get<QPlainTextEdit>("Memo1");
        QVERIFY(memo.isReadOnly());
        QCOMPARE(memo.verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(rig.get<QProgressBar>("ProgressBar1").size(), QSize(427, 17));
        QCOMPARE(rig.get<QToolButton>("SpeedButton1").size(), QSize(64, 64));
        QCOMPARE(rig.get<QToolButton>("SpeedButton1").toolTip(), QStringLiteral("Подключить"));
        QCOMPARE(form.font().family(), QStringLiteral("Verdana"));
        // The size must be set in pixels: pixelSize() returns -1 for a font whose size was given
        // in points.
        QCOMPARE(form.font().pixelSize(), 11);
        QCOMPARE(rig.label("Label21").palette().color(QPalette::WindowText), QColor(0x50, 0x50, 0x50));
    }

    void destructionClosesTheLink() {
        sim::VirtualBus bus;
        bus.attachAdapter().insertChip(0);
        ScriptedDialogs dialogs;
        {
            app::TForm1 form(bus, &dialogs);
            // Drops the calls made while connecting, so that what remains comes from the
            // destructor at the end of this block.
            bus.clearTranscript();
        }
        // Exactly one call is expected: closing twice, or sending anything on the way out, would
        // fail.
        QCOMPARE(bus.calls(), std::vector<sim::UsbCall>{sim::UsbCall::Close});
    }
};

WINDOW_TEST(StartupTest);
#include "StartupTest.moc"
