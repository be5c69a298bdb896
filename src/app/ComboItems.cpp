#include "app/ComboItems.h"

#include <QComboBox>
#include <QSignalBlocker>

namespace strizh::app {

void FillItems(QComboBox& list, const QStringList& texts, int selected) {
    const QSignalBlocker quiet(list);
    list.clear();
    list.addItems(texts);
    list.setCurrentIndex(selected);
}

void FillItems(QComboBox& list, std::span<const std::string_view> texts, int selected) {
    QStringList strings;
    for (std::string_view text : texts) {
        strings.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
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
}

} // namespace strizh::app
