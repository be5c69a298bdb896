// The image windows: the grid over the image, showing beside the main window, and cell editing.
#include "TestRegistry.h"
#include "WindowRig.h"

#include <QHeaderView>
#include <QLineEdit>
#include <QTableView>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

QLineEdit* OpenEditor(QTableView& grid) {
    for (QLineEdit* editor : grid.viewport()->findChildren<QLineEdit*>()) {
        if (editor->isVisible()) {
            return editor;
        }
    }
    return nullptr;
}

// Types as the operator would: each key goes to the cell editor open at that moment, or to
// the grid, which opens one.
void Type(QTableView& grid, const QString& text) {
    for (QChar character : text) {
        QLineEdit* editor = OpenEditor(grid);
        QTest::keyClick(editor != nullptr ? static_cast<QWidget*>(editor) : &grid, character.toLatin1());
    }
}

// Selects the cell (grid row and column from 1) and types the text.
void TypeInto(QTableView& grid, int row, int column, const QString& text) {
    grid.setCurrentIndex(grid.model()->index(row - 1, column - 1));
    Type(grid, text);
}

QString Cell(app::ImageWindow& window, std::uint32_t address) {
    const std::string_view text = window.image().cellText(address);
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

} // namespace

class ImageWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void gridShowsHeaderLabelsAndTheWholeImage() {
        WindowRig rig;
        app::TForm2& window = rig.windows->form2;
        QCOMPARE(window.windowTitle(), QStringLiteral("Hex-файл"));
        QCOMPARE(rig.windows->form3.windowTitle(), QStringLiteral("Hex-файл"));
        QVERIFY(window.isHidden());
        QTableView& grid = window.grid();
        QCOMPARE(grid.objectName(), QStringLiteral("StringGrid1"));
        QCOMPARE(grid.model()->columnCount(), 16);
        QCOMPARE(grid.model()->rowCount(), 127);
        QCOMPARE(grid.model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("0"));
        QCOMPARE(grid.model()->headerData(15, Qt::Horizontal).toString(), QStringLiteral("f"));
        QVERIFY(grid.verticalHeader()->width() >= 54); // wider when the bold label needs it
        QCOMPARE(grid.columnWidth(3), 24);

        images::ResetImage(window.image(), 131072, "FF");
        images::SetExtent(window.image(), 131072);
        window.reload();
        QCOMPARE(grid.model()->rowCount(), 8192);
        QCOMPARE(grid.model()->headerData(8191, Qt::Vertical).toString(), QStringLiteral("0x1fff0"));
        QCOMPARE(grid.model()->data(grid.model()->index(8191, 15)).toString(), QStringLiteral("FF"));
    }

    // The grid is set up only when first needed: an image read before the window is ever shown,
    // and a plain show() rather than the window's own, still give the whole image and the sizes.
    void windowFirstShownLateShowsWhatWasReadMeanwhile() {
        WindowRig rig;
        app::TForm3& window = rig.windows->form3;
        images::ResetImage(window.image(), 4096, "FF");
        images::SetExtent(window.image(), 4096);
        window.reload();
        window.show();
        auto* grid = window.findChild<QTableView*>(QStringLiteral("StringGrid1"));
        QVERIFY(grid != nullptr);
        QVERIFY(grid->model() != nullptr);
        QCOMPARE(grid->model()->rowCount(), 256);
        QCOMPARE(grid->model()->data(grid->model()->index(255, 15)).toString(), QStringLiteral("FF"));
        QCOMPARE(grid->columnWidth(3), 24);
        QVERIFY(grid->verticalHeader()->width() >= 54);
        QCOMPARE(window.minimumSize(), window.maximumSize());
    }

    void bufferButtonTogglesTheWindowBesideTheMainWindow() {
        WindowRig rig;
        rig.form->show();
        rig.form->move(100, 50);
        app::TForm2& window = rig.windows->form2;
        rig.button("Button19").click();
        QVERIFY(window.isVisible());
        QCOMPARE(window.pos(), QPoint(rig.form->x() + 470, rig.form->y()));
        window.move(10, 10);
        rig.button("Button19").click();
        QVERIFY(!window.isVisible());
        rig.button("Button19").click();
        QCOMPARE(window.pos(), QPoint(rig.form->x() + 470, rig.form->y()));
        QVERIFY(rig.button("Button19").isEnabled());
        window.close();
        QVERIFY(!window.isVisible());
        rig.button("Button18").click();
        QVERIFY(rig.windows->form3.isVisible());
    }

    void twoTypedCharactersMoveTheEditorOn() {
        WindowRig rig;
        rig.form->show();
        app::TForm2& window = rig.windows->form2;
        window.ShowImageWindow();
        QTableView& grid = window.grid();

        TypeInto(grid, 3, 16, QStringLiteral("AB"));
        QCOMPARE(Cell(window, 2 * 16 + 15), QStringLiteral("AB"));
        QCOMPARE(grid.currentIndex(), grid.model()->index(3, 0));
        QVERIFY(OpenEditor(grid) != nullptr);

        // A run of bytes needs no other key; the editor stores what is typed, unchecked.
        Type(grid, QStringLiteral("0fzz"));
        QCOMPARE(Cell(window, 3 * 16 + 0), QStringLiteral("0f"));
        QCOMPARE(Cell(window, 3 * 16 + 1), QStringLiteral("zz"));
        QCOMPARE(grid.currentIndex(), grid.model()->index(3, 2));

        // One character stays in its cell; the selection does not move by itself.
        Type(grid, QStringLiteral("7"));
        QCOMPARE(Cell(window, 3 * 16 + 2), QStringLiteral("7"));
        QCOMPARE(grid.currentIndex(), grid.model()->index(3, 2));
    }

    // Input stops at the image's end as at every other cell: the last byte takes two characters.
    void theLastCellKeepsItsEditor() {
        WindowRig rig;
        rig.form->show();
        app::TForm2& window = rig.windows->form2;
        window.ShowImageWindow();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QTableView& grid = window.grid();
        grid.setFocus();
        grid.setCurrentIndex(grid.model()->index(126, 15));
        for (const char key : {'C', '3', '4', '5'}) {
            QTest::keyClick(window.windowHandle(), key);
        }
        QCOMPARE(Cell(window, 126 * 16 + 15), QStringLiteral("C3"));
        QCOMPARE(grid.currentIndex(), grid.model()->index(126, 15));
        QVERIFY(OpenEditor(grid) != nullptr);
        QCOMPARE(OpenEditor(grid)->text(), QStringLiteral("C3"));
    }

    void tabChangeHidesBothWindows() {
        WindowRig rig;
        rig.form->show();
        rig.button("Button19").click();
        rig.button("Button18").click();
        rig.tabs().setCurrentIndex(1);
        QVERIFY(!rig.windows->form2.isVisible());
        QVERIFY(!rig.windows->form3.isVisible());
    }
};

WINDOW_TEST(ImageWindowTest);
#include "ImageWindowTest.moc"
