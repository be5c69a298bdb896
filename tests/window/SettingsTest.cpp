// The settings tab: chip selection, the clock lists and the connect button.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "link/Connection.h"

using namespace strizh;
using namespace strizh::windowtest;

// Drives the chip list ComboBox7, the clock lists ComboBox8 and ComboBox9 and the two speed
// buttons of a whole window, and checks the packets on the simulated bus, the state of the
// controls and the lines in the log. Each slot builds its own WindowRig, so no choice carries over
// to the next slot. Slots that compare the packet list whole call clearTranscript() first, because
// a window that starts with an adapter has already sent packets by then.
class SettingsTest : public QObject {
    Q_OBJECT
  private slots:
    // Position 5 sets both clock lists and disables them; their two codes go out before the packet
    // ending in 00 00. Position 1 in the next test ends with EE EE EE EE instead.
    void mcs51ChipFixesTheClocksAndShowsTheUserPageSwitch() {
        WindowRig rig;
        rig.bus.clearTranscript();
        rig.choose("ComboBox7", 5);
        QCOMPARE(rig.packetHeads(), (QStringList{"BB BB A6 00", "BB CC B0 00", "EE EE 00 00"}));
        QCOMPARE(rig.list("ComboBox8").currentText(), QStringLiteral("62,5кГц"));
        QCOMPARE(rig.list("ComboBox9").currentText(), QStringLiteral("4МГц"));
        QVERIFY(!rig.list("ComboBox8").isEnabled());
        QVERIFY(!rig.list("ComboBox9").isEnabled());
        QCOMPARE(rig.label("Label15").text(), QStringLiteral("ЛМ201"));
        QVERIFY(!rig.hidden("CheckBox11"));
        QVERIFY(!rig.hidden("Label13"));
        QVERIFY(!rig.hidden("ComboBox11"));
        QVERIFY(!rig.list("ComboBox11").isEnabled());
        QVERIFY(!rig.hidden("ComboBox12"));
        for (const char* name : {"ComboBox1", "ComboBox5", "ComboBox6", "CheckBox1", "CheckBox7",
                                 "CheckBox12", "Edit4", "Edit8", "Label2", "Label7"}) {
            // The second argument puts the control's name in the failure message; the line alone
            // would not tell which pass of the loop failed.
            QVERIFY2(rig.hidden(name), name);
        }
        QCOMPARE(rig.label("Label3").text(), QStringLiteral("Значение байта:"));
        QCOMPARE(rig.label("Label3").x(), 294);
        QCOMPARE(rig.list("ComboBox4").count(), 4);
        QCOMPARE(rig.list("ComboBox3").itemText(1), QStringLiteral("Кварцевый резонатор"));
        QCOMPARE(rig.lines(), QStringList{kConnectedLine});
    }

    void avrChipRestoresTheDefaultsButKeepsBoxesAndFields() {
        WindowRig rig;
        rig.box("CheckBox3").setChecked(true);
        rig.field("Edit4").setText(QStringLiteral("0xD9"));
        rig.choose("ComboBox7", 6);
        rig.choose("ComboBox7", 1);
        QCOMPARE(rig.list("ComboBox8").currentIndex(), 4);
        QCOMPARE(rig.list("ComboBox9").currentIndex(), 2);
        QVERIFY(rig.list("ComboBox8").isEnabled());
        QVERIFY(rig.list("ComboBox9").isEnabled());
        QCOMPARE(rig.list("ComboBox2").currentIndex(), 2);
        QCOMPARE(rig.list("ComboBox3").currentIndex(), 1);
        QCOMPARE(rig.list("ComboBox3").count(), 13);
        QCOMPARE(rig.list("ComboBox1").currentIndex(), 0);
        QCOMPARE(rig.list("ComboBox4").count(), 3);
        QCOMPARE(rig.box("CheckBox1").text(), QStringLiteral("OCDEN"));
        QCOMPARE(rig.box("CheckBox2").text(), QStringLiteral("JTAGEN"));
        QCOMPARE(rig.label("Label15").text(), QStringLiteral("ATmega16"));
        QCOMPARE(rig.label("Label3").text(), QStringLiteral("Младший байт:"));
        // QRect::right() is x + width - 1, so the + 1 gives the first pixel after the label and
        // the 4 is the gap before Edit3.
        QCOMPARE(rig.label("Label3").geometry().right() + 1 + 4, rig.field("Edit3").x());
        QVERIFY(rig.hidden("CheckBox11"));
        QVERIFY(!rig.hidden("ComboBox5"));
        QVERIFY(rig.box("CheckBox3").isChecked());
        QCOMPARE(rig.field("Edit4").text(), QStringLiteral("0xD9"));
        // The transcript is not cleared here and still holds the start-up packets, so last() picks
        // out the packet that closes the choice of position 1.
        QCOMPARE(rig.packetHeads().last(), QStringLiteral("EE EE EE EE"));
    }

    // One rig goes to position 3 and then to 2, so the second half also checks that the layout is
    // put back: CheckBox7 returns to (222, 40), its place at start-up.
    void extendedByteChipsRearrangeTheConfigurationTab() {
        WindowRig rig;
        rig.choose("ComboBox7", 3);
        for (const char* name : {"CheckBox12", "CheckBox13", "Label7", "Edit8"}) {
            QVERIFY2(!rig.hidden(name), name);
        }
        // The rows stand 22 pixels apart: CheckBox1 at 8, CheckBox4 at 30, CheckBox7 at 52.
        QCOMPARE(rig.box("CheckBox1").y(), 8);
        QCOMPARE(rig.box("CheckBox4").y(), 30);
        // BOOTRST in the third column, under CKOPT and BODEN.
        QCOMPARE(rig.box("CheckBox7").pos(), QPoint(rig.box("CheckBox6").x(), 52));
        // A byte's caption ends with its colon a little before its field.
        for (const auto& [label, field] :
             {std::pair{"Label3", "Edit3"}, std::pair{"Label2", "Edit4"}, std::pair{"Label7", "Edit8"}}) {
            const QLabel& caption = rig.label(label);
            // The end of the text is worked out from the font, because the label's own width may
            // be larger than its text.
            const int colonEnd = caption.x() + caption.fontMetrics().horizontalAdvance(caption.text());
            QVERIFY2(colonEnd + 3 <= rig.field(field).x(), label);
        }
        QCOMPARE(rig.label("Label2").y(), 37);
        QCOMPARE(rig.field("Edit4").y(), 33);
        // The sizes fall from 4096 words in item 0 to 1024 in item 2; at position 2 below, item 0
        // already stands for 1024.
        QCOMPARE(rig.list("ComboBox1").itemText(0), QStringLiteral("Объем области загрузчика - 4096 слова"));
        QCOMPARE(rig.list("ComboBox1").itemText(2), QStringLiteral("Объем области загрузчика - 1024 слов"));

        rig.choose("ComboBox7", 2);
        for (const char* name : {"CheckBox12", "CheckBox13", "Label7", "Edit8"}) {
            QVERIFY2(rig.hidden(name), name);
        }
        QCOMPARE(rig.box("CheckBox7").pos(), QPoint(222, 40));
        QCOMPARE(rig.list("ComboBox1").itemText(0), QStringLiteral("Объем области загрузчика - 1024 слова"));
        QCOMPARE(rig.box("CheckBox1").text(), QStringLiteral("S8535C"));
    }

    void withoutAdapterEverySelectionLeavesOneRedLine() {
        WindowRig rig(Start::NoAdapter);
        // The whole log is compared on each pass, so a choice must replace the earlier line.
        // Merely adding one would fail at once, as start-up has already logged a line.
        for (int position = 0; position < 7; ++position) {
            rig.choose("ComboBox7", position);
            QCOMPARE(rig.lines(), QStringList{kNotConnectedLine});
            QVERIFY(rig.logIsRed());
        }
        rig.choose("ComboBox7", 0);
        rig.choose("ComboBox8", 0);
        QCOMPARE(rig.lines(), QStringList{kNotConnectedLine});
        QVERIFY(rig.bus.writes().empty());
    }

    void clockListsSendTheirCodes() {
        WindowRig rig;
        rig.bus.clearTranscript();
        rig.choose("ComboBox9", 1);
        rig.choose("ComboBox9", 5);
        rig.choose("ComboBox8", 6);
        // The codes do not follow the list positions: in ComboBox9 position 1 gives B4 and
        // position 5 gives B5.
        QCOMPARE(rig.packetHeads(), (QStringList{"BB CC B4 00", "BB CC B5 00", "BB BB A7 00"}));
        QCOMPARE(rig.adapter->ispClockCode(), 0xA7);
    }

    void reconnectReappliesTheSelectedChip() {
        WindowRig rig;
        rig.choose("ComboBox7", 5);
        // Cleared after the choice, so that the list below holds the packets of the reconnection
        // alone.
        rig.bus.clearTranscript();
        rig.get<QToolButton>("SpeedButton1").click();
        QCOMPARE(rig.lines(), QStringList{kConnectedLine});
        QCOMPARE(rig.list("ComboBox8").currentText(), QStringLiteral("62,5кГц"));
        QCOMPARE(rig.list("ComboBox9").currentText(), QStringLiteral("4МГц"));
        // The first three packets are those of a plain start-up, the last three those of choosing
        // position 5. The order matters: the chip's own settings must come last to stay in force.
        QCOMPARE(rig.packetHeads(), (QStringList{"BB CC B1 00", "BB BB A5 00", "EE EE EE EE", "BB BB A6 00",
                                                 "BB CC B0 00", "EE EE 00 00"}));
        QCOMPARE(rig.adapter->coreMode(), chips::ChipFamily::Mcs51);
    }

    void connectAfterUnplugTurnsRedAndOperationsReportNotConnected() {
        WindowRig rig;
        // The rig started connected, so the single error checked below comes from the click and
        // not from start-up.
        rig.bus.detach(*rig.adapter);
        rig.get<QToolButton>("SpeedButton1").click();
        QCOMPARE(rig.lines(), QStringList{kNotConnectedLine});
        QVERIFY(rig.logIsRed());
        QCOMPARE(rig.form->glyphPicture(), link::kGlyphNotConnected);
        QCOMPARE(rig.dialogs.errors, QStringList{"Программатор не подключен"});
    }

    void resetButtonSendsTheResetCommandOnly() {
        WindowRig rig;
        rig.bus.clearTranscript();
        rig.get<QToolButton>("SpeedButton2").click();
        QCOMPARE(rig.packetHeads(), QStringList{"AA BB 00 00"});
        QCOMPARE(rig.adapter->resetCount(), 1);
        QCOMPARE(rig.lines(), QStringList{kConnectedLine});
    }
};

// The macro defines a static object whose constructor adds a factory to TestRegistry() before main
// runs; the test object itself is built when the factory is called. The .moc file has to be
// included below because a class with Q_OBJECT is defined in this .cpp file.
WINDOW_TEST(SettingsTest);
#include "SettingsTest.moc"
