#pragma once

#include <QStringList>

#include <span>
#include <string_view>

class QComboBox;

namespace strizh::app {

// Empties the list, fills it with the texts in order and selects the given item.
void FillItems(QComboBox& list, const QStringList& texts, int selected);
void FillItems(QComboBox& list, std::span<const std::string_view> texts, int selected);

// The item whose text the list shows, or -1 when the operator typed a text that is none of
// its entries (the list then has no selected item).
[[nodiscard]] int SelectedItem(const QComboBox& list);

// Selects an item without running the list's change or click handlers.
void ShowItem(QComboBox& list, int index);

} // namespace strizh::app
