#include "app/ComboItems.h"

#include "app/QtText.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLineEdit>
#include <QScrollBar>
#include <QSignalBlocker>

namespace strizh::app {
namespace {

// A text longer than the list is shown from its start, not scrolled to its end.
void ShowTextStart(QComboBox& list) {
    if (QLineEdit* edit = list.lineEdit()) {
        edit->setCursorPosition(0);
    }
}

// The open list as wide as its widest item, also where that is wider than the closed field
// (which may then cut the text of its current item).
void FitDropDown(QComboBox& list) {
    QAbstractItemView& view = *list.view();
    int width = view.sizeHintForColumn(0) + 2 * view.frameWidth();
    if (list.count() > list.maxVisibleItems()) {
        width += view.verticalScrollBar()->sizeHint().width();
    }
    view.setMinimumWidth(width);
}

} // namespace

void FillItems(QComboBox& list, const QStringList& texts, int selected) {
    const QSignalBlocker quiet(list);
    list.clear();
    list.addItems(texts);
    list.setCurrentIndex(selected);
    ShowTextStart(list);
    FitDropDown(list);
}

void FillItems(QComboBox& list, std::span<const std::string_view> texts, int selected) {
    QStringList strings;
    for (std::string_view text : texts) {
        strings.append(ToQString(text));
    }
    FillItems(list, strings, selected);
}

int SelectedItem(const QComboBox& list) {
    const int index = list.currentIndex();
    if (index >= 0 && list.itemText(index) == list.currentText()) {
        return index;
    }
    return list.findText(list.currentText(), Qt::MatchExactly);
}

void ShowItem(QComboBox& list, int index) {
    const QSignalBlocker quiet(list);
    list.setCurrentIndex(index);
    ShowTextStart(list);
}

} // namespace strizh::app
