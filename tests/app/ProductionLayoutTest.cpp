// The production window on the screens a station has, 800×600 to 1920×1080, with 1 to 16 tiles in
// their longest usual texts: every label shows its whole text, and no two overlap.
#include "app/ProductionWindow.h"

#include "FakeStation.h"

#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QObject>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>

#include <memory>

using strizh::app::ProductionWindow;
using namespace strizh::apptest;

Q_DECLARE_METATYPE(QSize)

namespace {

// What a label lacks to show its whole text; empty when it shows it.
QString CutText(const QLabel& label) {
    const QRect room = label.contentsRect();
    const QFontMetrics metrics(label.font());
    const QString text = label.text();
    if (!label.wordWrap()) {
        if (metrics.horizontalAdvance(text) > room.width() || metrics.height() > room.height()) {
            return QStringLiteral("needs %1×%2, has %3×%4")
                .arg(metrics.horizontalAdvance(text))
                .arg(metrics.height())
                .arg(room.width())
                .arg(room.height());
        }
        return {};
    }
    // A word wider than the line is broken inside or cut: neither may happen.
    for (const QString& word : text.split(QRegularExpression(QStringLiteral("[ \\n]")), Qt::SkipEmptyParts)) {
        if (metrics.horizontalAdvance(word) > room.width()) {
            return QStringLiteral("the word «%1» needs %2, the line has %3")
                .arg(word)
                .arg(metrics.horizontalAdvance(word))
                .arg(room.width());
        }
    }
    // What the label itself asks for at its width.
    const int height = label.heightForWidth(label.width());
    if (height > label.height()) {
        return QStringLiteral("needs %1 px high, has %2").arg(height).arg(label.height());
    }
    return {};
}

// Every visible label in `widget` shows its whole text inside its parent, and the visible labels,
// frames and buttons side by side in one parent do not overlap.
void ExpectNothingCut(QWidget& widget, const QString& where) {
    std::vector<QWidget*> shown;
    for (QObject* child : widget.children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (part == nullptr || !part->isVisible()) {
            continue;
        }
        const QString name = where + "/" + (part->objectName().isEmpty() ? part->metaObject()->className() : part->objectName());
        if (auto* label = qobject_cast<QLabel*>(part); label != nullptr && !label->text().isEmpty()) {
            const QString cut = CutText(*label);
            QVERIFY2(cut.isEmpty(), qPrintable(name + " «" + label->text() + "»: " + cut));
        }
        QVERIFY2(widget.rect().contains(part->geometry()),
                 qPrintable(name + " goes outside its parent"));
        if (qobject_cast<QLabel*>(part) != nullptr || qobject_cast<QFrame*>(part) != nullptr ||
            qobject_cast<QPushButton*>(part) != nullptr) {
            for (QWidget* other : shown) {
                QVERIFY2(!other->geometry().intersects(part->geometry()),
                         qPrintable(name + " overlaps " + other->objectName()));
            }
            shown.push_back(part);
        }
        ExpectNothingCut(*part, name);
        if (QTest::currentTestFailed()) {
            return;
        }
    }
}

std::vector<std::string> Adapters(int count) {
    std::vector<std::string> adapters;
    for (int i = 0; i < count; ++i) {
        adapters.push_back(QStringLiteral("001:%1").arg(i + 2, 3, 10, QLatin1Char('0')).toStdString());
    }
    return adapters;
}

// The longest things a tile usually shows, one kind on each tile in turn; every script then waits
// for the stop.
std::vector<Script> LongestTexts(int count) {
    const auto removal = line::SocketWait::Removal;
    const auto chip = line::SocketWait::Chip;
    line::ChipResult otherChip;
    otherChip.number = 3;
    otherChip.failedAction = "check-signature";
    otherChip.cause = "другая микросхема";
    const std::vector<Script> kinds = {
        {ChipStarted(1), Action("verify-userpage"), Progress(100)},
        {ChipStarted(1), Failed(1, "verify-userpage"), Waiting(removal)},
        {ChipStarted(1), Passed(1, 4294967), Waiting(removal), Database(false, 12)},
        {ChipStarted(3), {[otherChip](line::LineEvents& events) { events.chipFinished(otherChip); }}, Waiting(chip)},
        {Waiting(chip), Trouble("строка журнала не записана")},
        {ChipStarted(1), Passed(1, 12), ChipStarted(2), Failed(2, "verify-flash"), Waiting(removal)},
        {Waiting(removal)},
        {ChipStarted(1), Action("erase"), Progress(30), DroppedOut()},
    };
    std::vector<Script> scripts;
    for (int i = 0; i < count; ++i) {
        Script script = kinds[static_cast<std::size_t>(i) % kinds.size()];
        script.push_back(UntilStop());
        script.push_back(LineFinished());
        scripts.push_back(script);
    }
    return scripts;
}

} // namespace

class ProductionLayoutTest : public QObject {
    Q_OBJECT
  private slots:
    void nothingIsCutOnAnyScreen_data() {
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("tiles");
        for (const QSize size : {QSize(800, 600), QSize(1024, 768), QSize(1366, 768), QSize(1920, 1080)}) {
            for (const int tiles : {1, 4, 8, 16}) {
                QTest::addRow("%dx%d, %d tiles", size.width(), size.height(), tiles) << size << tiles;
            }
        }
    }
    void nothingIsCutOnAnyScreen() {
        QFETCH(QSize, size);
        QFETCH(int, tiles);
        FakeStation station(Adapters(tiles), LongestTexts(tiles));
        // The job's identity and its lot take their room too.
        station.identity = "1a2b3c4d";
        station.lotAtOpen = line::LotProgress{99999, 100000};
        ProductionWindow window(station);
        const ReleaseOnExit release(station);
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        int failed = 0; // tiles 1, 3 and 5 of every eight end on a failed chip
        for (int i = 0; i < tiles; ++i) {
            failed += i % 8 == 1 || i % 8 == 3 || i % 8 == 5 ? 1 : 0;
        }
        QTRY_COMPARE(window.findChild<QLabel*>(QStringLiteral("failed"))->text(), QString::number(failed));
        QTRY_COMPARE(window.findChild<QWidget*>(QStringLiteral("tile%1").arg(tiles - 1))
                         ->findChild<QLabel*>(QStringLiteral("state"))
                         ->text()
                         .isEmpty(),
                     false);
        QTest::qWait(20);
        QCOMPARE(window.size(), size);
        ExpectNothingCut(window, QStringLiteral("window"));
        if (const QByteArray folder = qgetenv("STRIZH_SCREENSHOTS"); !folder.isEmpty()) {
            window.grab().save(QStringLiteral("%1/production-%2x%3-%4.png")
                                   .arg(QString::fromLocal8Bit(folder))
                                   .arg(size.width())
                                   .arg(size.height())
                                   .arg(tiles));
        }
    }

    // A verdict keeps its size from chip to chip, whatever its words: "ГОДНА" is as large as the
    // longest "БРАК: …", and no other state's length makes it smaller.
    void verdictKeepsItsSize() {
        std::vector<Script> scripts = LongestTexts(4);
        scripts[0] = {ChipStarted(1), Action("verify-userpage"), Progress(100), Gate(1), Passed(1, 5), Gate(2),
                      ChipStarted(2), Failed(2, "verify-userpage"), Gate(3), ChipStarted(3), Failed(3, "erase"),
                      UntilStop(), LineFinished()};
        FakeStation station(Adapters(4), scripts);
        ProductionWindow window(station);
        const ReleaseOnExit release(station);
        window.resize(1024, 768);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* state = window.findChild<QWidget*>(QStringLiteral("tile0"))->findChild<QLabel*>(QStringLiteral("state"));
        QTRY_COMPARE(state->text(), QStringLiteral("Программирование… 100\u00a0%"));
        const int running = state->font().pixelSize();
        station.open(1);
        QTRY_COMPARE(state->text(), QStringLiteral("ГОДНА"));
        const int passed = state->font().pixelSize();
        QVERIFY2(passed >= running, qPrintable(QStringLiteral("%1 < %2").arg(passed).arg(running)));
        station.open(2);
        QTRY_COMPARE(state->text(), QStringLiteral("БРАК: сравнение массива пользователя"));
        QCOMPARE(state->font().pixelSize(), passed);
        station.open(3);
        QTRY_COMPARE(state->text(), QStringLiteral("БРАК: стирание"));
        QCOMPARE(state->font().pixelSize(), passed);
    }

    // The tiles follow the window's size, and their verdicts grow with them.
    void tilesFollowTheWindow() {
        FakeStation station(Adapters(4), LongestTexts(4));
        ProductionWindow window(station);
        const ReleaseOnExit release(station);
        window.resize(800, 600);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        auto* tile = window.findChild<QWidget*>(QStringLiteral("tile2"));
        auto* state = tile->findChild<QLabel*>(QStringLiteral("state"));
        QTRY_COMPARE(state->text(), QStringLiteral("ГОДНА"));
        const QSize small = tile->size();
        const int smallVerdict = state->font().pixelSize();
        window.resize(1000, 760);
        QTRY_VERIFY(tile->width() > small.width() && tile->height() > small.height());
        QTRY_VERIFY(state->font().pixelSize() > smallVerdict);
        ExpectNothingCut(window, QStringLiteral("window"));
    }
};

std::unique_ptr<QObject> MakeProductionLayoutTest() {
    return std::make_unique<ProductionLayoutTest>();
}

#include "ProductionLayoutTest.moc"
