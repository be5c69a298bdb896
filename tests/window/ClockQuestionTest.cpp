// A configuration write that moves the chip to another kind of clock asks first, in a box whose
// focus starts on "Нет"; one that keeps the kind asks nothing. The chip's low byte is read in the
// write's own session for it.
#include "ModalAnswers.h"
#include "TestRegistry.h"
#include "WindowRig.h"
#include "operations/ClockKind.h"
#include "sim/SimChip.h"

#include <QMessageBox>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

constexpr int kAtmega16 = 1;

enum class Answer { ClickYes, ClickNo, Enter, Escape, TabThenEnter };

// The operator types the low byte into its field and applies it with a click on its caption.
void ApplyLowByte(WindowRig& rig, const char* text) {
    QLineEdit& field = rig.field("Edit3");
    PostedClick(field);
    QTest::keyClick(rig.form->windowHandle(), Qt::Key_A, Qt::ControlModifier);
    for (const char* c = text; *c != 0; ++c) {
        QTest::keyClick(rig.form->windowHandle(), *c);
    }
    PostedClick(rig.label("Label3"));
}

const QString kDeclined = QStringLiteral("Конфигурация не записана: тактирование микросхемы не изменено");

} // namespace

class ClockQuestionTest : public QObject {
    Q_OBJECT
  private slots:
    // ATmega16 from the factory runs from its internal RC oscillator (low byte 0xE1); 0xFF sets a
    // crystal of 3 to 8 MHz.
    void aChangeOfKindAsksFirst_data() {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("written");
        QTest::newRow("Да") << int(Answer::ClickYes) << true;
        QTest::newRow("Нет") << int(Answer::ClickNo) << false;
        QTest::newRow("Enter: the focus is on Нет") << int(Answer::Enter) << false;
        QTest::newRow("Esc") << int(Answer::Escape) << false;
        QTest::newRow("Tab to Да, Enter") << int(Answer::TabThenEnter) << true;
    }

    void aChangeOfKindAsksFirst() {
        QFETCH(int, answer);
        QFETCH(bool, written);
        WindowRig rig(Start::WithChip, kAtmega16, Boxes::Toolkit);
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        rig.tabs().setCurrentIndex(2);
        ApplyLowByte(rig, "0xFF");
        QCOMPARE(rig.list("ComboBox3").currentIndex(), 12);
        rig.bus.clearTranscript();

        QString question;
        bool focusOnNo = false;
        ModalAnswers answers({[&](QWidget& widget) {
            auto& box = dynamic_cast<QMessageBox&>(widget);
            question = box.text();
            QAbstractButton* yes = box.button(QMessageBox::Yes);
            QAbstractButton* no = box.button(QMessageBox::No);
            QVERIFY(QTest::qWaitForWindowActive(&box));
            focusOnNo = box.focusWidget() == no && yes->text() == QStringLiteral("Да") &&
                        no->text() == QStringLiteral("Нет");
            QWindow& window = *box.windowHandle();
            switch (static_cast<Answer>(answer)) {
            case Answer::ClickYes:
                PostedClick(*yes);
                break;
            case Answer::ClickNo:
                PostedClick(*no);
                break;
            case Answer::Enter:
                QTest::keyClick(&window, Qt::Key_Return);
                break;
            case Answer::Escape:
                QTest::keyClick(&window, Qt::Key_Escape);
                break;
            case Answer::TabThenEnter:
                QTest::keyClick(&window, Qt::Key_Tab);
                QTest::keyClick(&window, Qt::Key_Return);
                break;
            }
        }});
        PostedClick(rig.button("Button12"));

        QCOMPARE(answers.answered(), std::size_t{1});
        QVERIFY(focusOnNo);
        for (const operations::ClockKind kind :
             {operations::ClockKind::InternalRc, operations::ClockKind::Crystal}) {
            QVERIFY2(question.contains(QString::fromUtf8(operations::ClockKindText(kind).data(),
                                                         static_cast<qsizetype>(operations::ClockKindText(kind).size()))),
                     qPrintable(question));
        }
        QVERIFY2(question.contains(QStringLiteral("XTAL1")), qPrintable(question));
        if (written) {
            QCOMPARE(rig.packetHeads(), (QStringList{"AC 53 00 00", "50 00 00 00", "AC A0 00 FF", "AC A8 00 D9",
                                                     "AA AA 00 00"}));
            QCOMPARE(rig.adapter->chip().configByte(sim::ConfigByte::Low), 0xFF);
            QCOMPARE(rig.lines(), QStringList{QStringLiteral("Программирование выполнено")});
        } else {
            QCOMPARE(rig.packetHeads(), (QStringList{"AC 53 00 00", "50 00 00 00", "AA AA 00 00"}));
            QCOMPARE(rig.adapter->chip().configByte(sim::ConfigByte::Low), 0xE1);
            QCOMPARE(rig.lines(), QStringList{kDeclined});
        }
    }

    // Internal RC at 1 MHz to internal RC at 8 MHz keeps the kind: no question, the same session
    // with its one read more.
    void aWriteThatKeepsTheKindAsksNothing() {
        WindowRig rig(Start::WithChip, kAtmega16, Boxes::Toolkit);
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        rig.tabs().setCurrentIndex(2);
        ApplyLowByte(rig, "0xE4");
        rig.bus.clearTranscript();
        ModalAnswers answers({[](QWidget& box) { QTest::keyClick(box.windowHandle(), Qt::Key_Escape); }});
        PostedClick(rig.button("Button12"));
        QCOMPARE(answers.answered(), std::size_t{0});
        QCOMPARE(rig.packetHeads(),
                 (QStringList{"AC 53 00 00", "50 00 00 00", "AC A0 00 E4", "AC A8 00 D9", "AA AA 00 00"}));
        QCOMPARE(rig.adapter->chip().configByte(sim::ConfigByte::Low), 0xE4);
        QCOMPARE(rig.lines(), QStringList{QStringLiteral("Программирование выполнено")});
    }

    // An 8051 chip's clock is not the byte's to choose: no read, no question.
    void an8051ChipIsWrittenWithoutARead() {
        WindowRig rig(Start::WithChip, 5, Boxes::Toolkit);
        rig.form->show();
        QVERIFY(QTest::qWaitForWindowActive(rig.form));
        rig.choose("ComboBox7", 5);
        rig.tabs().setCurrentIndex(2);
        rig.bus.clearTranscript();
        PostedClick(rig.button("Button12"));
        QCOMPARE(rig.packetHeads().size(), 3);
        QCOMPARE(rig.packetHeads().at(1).left(5), QStringLiteral("AC A0"));
    }
};

WINDOW_TEST(ClockQuestionTest);
#include "ClockQuestionTest.moc"
