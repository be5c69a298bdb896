#include "app/ImageWindow.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTableView>

namespace strizh::app {
namespace {

constexpr int kLabelColumnWidth = 54;
constexpr int kByteColumnWidth = 24;
constexpr int kRowHeight = 20;
constexpr int kOffsetBesideMain = 470;

} // namespace

ImageWindow::ImageWindow(images::MemoryImage& image, QWidget& mainWindow)
    : QWidget(&mainWindow, Qt::Tool), image_(image), mainWindow_(mainWindow), model_(image), delegate_() {}

void ImageWindow::attachGrid(QTableView& grid) {
    grid_ = &grid;
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
    setFixedSize(size());

    grid.setModel(&model_);
    grid.setItemDelegate(&delegate_);
    QHeaderView& columns = *grid.horizontalHeader();
    columns.setMinimumSectionSize(kByteColumnWidth);
    columns.setDefaultSectionSize(kByteColumnWidth);
    columns.setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView& rows = *grid.verticalHeader();
    rows.setFixedWidth(kLabelColumnWidth);
    rows.setMinimumSectionSize(kRowHeight);
    rows.setDefaultSectionSize(kRowHeight);
    rows.setSectionResizeMode(QHeaderView::Fixed);
    rows.setDefaultAlignment(Qt::AlignCenter);
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Base, Qt::white);
    grid.setPalette(palette);

    connect(&delegate_, &CellEditDelegate::cellTextEdited, this, &ImageWindow::onCellTextEdited);
}

void ImageWindow::ShowImageWindow() {
    move(mainWindow_.pos().x() + kOffsetBesideMain, mainWindow_.pos().y());
    show();
    mainWindow_.activateWindow();
}

void ImageWindow::HideImageWindow() {
    hide();
}

void ImageWindow::ToggleImageWindow(QAbstractButton& button) {
    button.setEnabled(false);
    if (isVisible()) {
        HideImageWindow();
    } else {
        ShowImageWindow();
    }
    button.setEnabled(true);
}

void ImageWindow::reload() {
    model_.reload();
}

bool ImageWindow::EditCell(int column, int row, const QString& text) {
    if (text.size() != 2 || column < 1 || column > ImageTableModel::kColumns || row < 1) {
        return false;
    }
    const QModelIndex cell = model_.index(row - 1, column - 1);
    model_.setData(cell, text, Qt::EditRole);
    const int nextRow = column == ImageTableModel::kColumns ? row + 1 : row;
    const int nextColumn = column == ImageTableModel::kColumns ? 1 : column + 1;
    if (nextRow > model_.rowCount()) {
        return false;
    }
    const QModelIndex next = model_.index(nextRow - 1, nextColumn - 1);
    grid_->setCurrentIndex(next);
    grid_->edit(next);
    return true;
}

void ImageWindow::onCellTextEdited(const QModelIndex& index, const QString& text, QWidget* editor) {
    const bool lastCell =
        index.row() + 1 >= model_.rowCount() && index.column() + 1 == ImageTableModel::kColumns;
    if (text.size() != 2 || lastCell) {
        return; // the text is stored; the editor stays where it is
    }
    delegate_.closeCellEditor(editor);
    EditCell(index.column() + 1, index.row() + 1, text);
}

} // namespace strizh::app
