// Nothing the operator must read is cut: for every chip and every tab, each visible label, check
// box and closed list shows its whole text, and each drop-down is as wide as its widest item.
#include "TestRegistry.h"
#include "WindowRig.h"
#include "app/ClosedList.h"
#include "images/MemoryImage.h"

#include <QAbstractItemView>
#include <QFontInfo>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QSet>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableView>

using namespace strizh;
using namespace strizh::windowtest;

namespace {

// The width a closed list gives to the text of its current item.
int FieldWidth(const QComboBox& list) {
    // initFrom() copies only what all widgets share, such as the rectangle, state and font
    // metrics. The editable and frame flags belong to combo boxes, and the style uses them to
    // place the edit field, so they are filled in by hand.
    QStyleOptionComboBox option;
    option.initFrom(&list);
    option.editable = list.isEditable();
    option.frame = list.hasFrame();
    return list.style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &list)
        .width();
}

// Measured in the widget's own font and as one line, so the result only holds for text that does
// not wrap.
int TextWidth(const QWidget& widget, const QString& text) {
    return widget.fontMetrics().horizontalAdvance(text);
}

// What is cut on the window as it stands, one line per control.
QStringList CutTexts(QWidget& form) {
    // An empty result means that nothing is cut. The check is not passive: it opens and closes the
    // drop-down of each enabled list it meets.
    QStringList cut;
    for (QWidget* widget : form.findChildren<QWidget*>()) {
        // Controls on a tab that is not current are not visible, so the caller has to turn the
        // tabs. The second test leaves out children that sit in a window of their own, such as an
        // open drop-down.
        if (!widget->isVisible() || widget->window() != &form) {
            continue;
        }
        const QString name = widget->objectName();
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            // A wrapping label is skipped because the width of its text on one line says nothing
            // about whether it fits. contentsRect() leaves out the label's frame.
            if (!label->text().isEmpty() && !label->wordWrap() &&
                label->contentsRect().width() < TextWidth(*label, label->text())) {
                cut.append(name + QStringLiteral(": ") + label->text());
            }
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            // The size hint counts the check mark and its gap as well as the text, so the text
            // width alone would ask for too little.
            if (!box->text().isEmpty() && box->width() < box->sizeHint().width()) {
                cut.append(name + QStringLiteral(": ") + box->text());
            }
        } else if (auto* list = qobject_cast<QComboBox*>(widget)) {
            // A disabled list cannot be opened, so every item must fit its closed field.
            QStringList shown{list->currentText()};
            if (!list->isEnabled()) {
                for (int i = 0; i < list->count(); ++i) {
                    shown.append(list->itemText(i));
                }
            }
            for (const QString& text : shown) {
                if (FieldWidth(*list) < TextWidth(*list, text)) {
                    cut.append(name + QStringLiteral(" (closed): ") + text);
                }
            }
            if (list->isEnabled() && list->count() > 0) {
                // The view gets its real width only when the drop-down is laid out for showing, so
                // it has to be open while it is measured.
                list->showPopup();
                QAbstractItemView& view = *list->view();
                // The viewport excludes the frame and any vertical scroll bar, so a bar that takes
                // room from the items counts against the list.
                if (view.viewport()->width() < view.sizeHintForColumn(0)) {
                    cut.append(QStringLiteral("%1 (open): %2 < %3")
                                   .arg(name)
                                   .arg(view.viewport()->width())
                                   .arg(view.sizeHintForColumn(0)));
                }
                list->hidePopup();
            }
        }
    }
    return cut;
}

} // namespace

class LayoutFitTest : public QObject {
    Q_OBJECT
  private slots:
    // The other tests compare pixel widths, which mean little if another font is substituted.
    // QFontInfo reports the font really matched, whereas QFont::family() returns just the name
    // asked for.
    void theFontInUseIsTheInstalledOne() {
        WindowRig rig;
        rig.form->show();
        QCOMPARE(QFontInfo(rig.form->font()).family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(QFontInfo(rig.box("CheckBox1").font()).family(), QStringLiteral("DejaVu Sans"));
        QCOMPARE(QFontInfo(rig.windows->form2.font()).family(), QStringLiteral("DejaVu Sans"));
    }

    void everyTextShowsWholeForEveryChipAndTab() {
        WindowRig rig;
        rig.form->show();
        QStringList cut;
        for (int chip = 0; chip < chips::kChipCount; ++chip) {
            // The chip comes before the tabs, so each tab is measured with that chip's texts in
            // place.
            rig.choose("ComboBox7", chip);
            for (int tab = 0; tab < rig.tabs().count(); ++tab) {
                rig.tabs().setCurrentIndex(tab);
                for (const QString& line : CutTexts(*rig.form)) {
                    cut.append(QStringLiteral("%1, tab %2, %3")
                                   .arg(rig.list("ComboBox7").currentText())
                                   .arg(tab)
                                   .arg(line));
                }
            }
        }
        // Chip and tab are part of each line, so what merges here are repeats within one pass,
        // such as the current item of a disabled list, which is collected once as current and once
        // as an item.
        cut.removeDuplicates();
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(QStringLiteral(" | "))));
    }

    // An item longer than its closed list shows "…" where it is cut and its whole text as the
    // list's tooltip.
    void aCutItemShowsAnEllipsisAndItsWholeTextAsTooltip() {
        WindowRig rig;
        rig.form->show();
        QStringList wrong;
        QSet<QString> cutLists;
        for (int chip = 0; chip < chips::kChipCount; ++chip) {
            rig.choose("ComboBox7", chip);
            for (QComboBox* list : rig.form->findChildren<QComboBox*>()) {
                auto* field = qobject_cast<app::ClosedList*>(list);
                // shownText() exists only on ClosedList, so a list of another type is noted as a
                // failure and skipped.
                if (field == nullptr) {
                    wrong.append(list->objectName() + QStringLiteral(": not a closed list"));
                    continue;
                }
                for (int item = 0; item < list->count(); ++item) {
                    // The shown text and the tooltip follow the current item, so each item has to
                    // be selected before it is checked.
                    list->setCurrentIndex(item);
                    const QString text = list->itemText(item);
                    // Worked out from the widths here, not asked of the list, so the list's own
                    // decision is checked against it. Text exactly as wide as the field counts as
                    // whole.
                    const bool cut = FieldWidth(*list) < TextWidth(*list, text);
                    const QString shown = field->shownText();
                    // For a cut item "ABCDEF" shown as "ABC…", chopped(1) gives "ABC", which must
                    // begin the item, and the tooltip must be "ABCDEF". An item that fits must
                    // have no tooltip, which also catches one left over from a longer item
                    // selected before.
                    const bool right = cut ? shown.endsWith(QChar(0x2026)) &&
                                                 text.startsWith(shown.chopped(1)) && list->toolTip() == text
                                           : shown == text && list->toolTip().isEmpty();
                    if (!right) {
                        wrong.append(QStringLiteral("%1: %2 shown as %3, tooltip %4")
                                         .arg(list->objectName(), text, shown, list->toolTip()));
                    }
                    if (cut) {
                        // Remembered so that the end of the test can prove the cut case really
                        // occurred; without that, lists in which everything fits would pass too.
                        cutLists.insert(list->objectName());
                    }
                }
            }
        }
        wrong.removeDuplicates();
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong.join(QStringLiteral(" | "))));
        // The start-up list and the boot loader's protection list are among those cut.
        QVERIFY2(cutLists.contains(QStringLiteral("ComboBox2")) &&
                     cutLists.contains(QStringLiteral("ComboBox5")),
                 qPrintable(QStringList(cutLists.begin(), cutLists.end()).join(QLatin1Char(' '))));
    }

    void theBoldRowLabelOfAnImageWindowIsWhole() {
        WindowRig rig;
        rig.form->show();
        for (app::ImageWindow* window : {static_cast<app::ImageWindow*>(&rig.windows->form2),
                                         static_cast<app::ImageWindow*>(&rig.windows->form3)}) {
            // 2048 bytes at sixteen to a row give 128 rows, so row 1, used below, exists. The
            // image is filled before reload() so that the grid shows it.
            images::ResetImage(window->image(), 2048, "FF");
            images::SetExtent(window->image(), 2048);
            window->reload();
            window->ShowImageWindow();
            QTableView& grid = window->grid();
            // Makes row 1 the current row. Its label is the address of its first byte: 1 × 16 =
            // 0x00010.
            grid.setCurrentIndex(grid.model()->index(1, 3));
            // Bold digits can be wider than regular ones, so a header sized for its plain font
            // could still cut this label. The copy leaves the header's own font unchanged.
            QFont bold = grid.verticalHeader()->font();
            bold.setBold(true);
            const QString label = grid.model()->headerData(1, Qt::Vertical).toString();
            QCOMPARE(label, QStringLiteral("0x00010"));
            // The style keeps this margin on both sides of a header text, hence twice the value in
            // the check.
            const int margin =
                grid.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, grid.verticalHeader());
            QVERIFY2(grid.verticalHeader()->width() >=
                         QFontMetrics(bold).horizontalAdvance(label) + 2 * margin,
                     qPrintable(QString::number(grid.verticalHeader()->width())));
            // Every column still shows: the sixteen byte columns fit beside the labels.
            QVERIFY(grid.viewport()->width() >= 16 * grid.horizontalHeader()->defaultSectionSize());
        }
    }

    void anImageWindowStaysOnTheScreen() {
        WindowRig rig;
        rig.form->show();
        app::ImageWindow& window = rig.windows->form2;
        const QRect screen = rig.form->screen()->availableGeometry();
        // Room to the right: at the main window's left + 470.
        rig.form->move(screen.left() + 10, screen.top() + 20);
        window.ShowImageWindow();
        QCOMPARE(window.pos(), QPoint(rig.form->x() + 470, rig.form->y()));
        // No room: moved left just enough to end at the screen's right edge.
        rig.form->move(screen.right() - rig.form->frameGeometry().width() - 5, screen.top() + 20);
        // The window is still open from the first call, so this also checks that a repeated call
        // places it again.
        window.ShowImageWindow();
        // frameGeometry() includes the window's border. QRect::right() is the last column inside,
        // 1919 for a 1920-pixel screen starting at 0, so equality means flush with the edge and
        // not past it.
        QCOMPARE(window.frameGeometry().right(), screen.right());
        QCOMPARE(window.y(), rig.form->y());
    }
};

WINDOW_TEST(LayoutFitTest);
#include "LayoutFitTest.moc"
