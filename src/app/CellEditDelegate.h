#pragma once

#include <QStyledItemDelegate>

namespace strizh::app {

// The in-place editor of an image cell. Every change the operator makes is stored in the cell
// at once, as a grid stores the text being edited; then the window is told, so that it can
// apply the two-character rule (EditCell).
class CellEditDelegate final : public QStyledItemDelegate {
    Q_OBJECT
  public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    // Ends the editing of a cell without touching its stored text.
    void closeCellEditor(QWidget* editor);

  signals:
    // The text of the cell being edited changed; the cell already holds it.
    void cellTextEdited(const QModelIndex& index, const QString& text, QWidget* editor);
};

} // namespace strizh::app
