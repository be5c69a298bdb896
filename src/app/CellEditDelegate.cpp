#include "app/CellEditDelegate.h"

#include <QLineEdit>
#include <QPersistentModelIndex>

namespace strizh::app {

QWidget* CellEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                        const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    if (line == nullptr) {
        return editor;
    }
    line->setFrame(false);
    // A byte is two characters: after them the editor moves on, or, in the image's last cell,
    // takes no more.
    line->setMaxLength(2);
    line->setAlignment(Qt::AlignCenter);
    auto* self = const_cast<CellEditDelegate*>(this);
    const QPersistentModelIndex cell(index);
    connect(line, &QLineEdit::textEdited, self, [self, line, cell](const QString& text) {
        emit self->commitData(line);
        emit self->cellTextEdited(cell, text, line);
    });
    return editor;
}

void CellEditDelegate::closeCellEditor(QWidget* editor) {
    emit closeEditor(editor, QAbstractItemDelegate::NoHint);
}

} // namespace strizh::app
