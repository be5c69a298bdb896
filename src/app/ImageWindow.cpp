#include "app/ImageWindow.h"

#include "app/WindowPlacement.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QWindow>

#include <algorithm>

namespace strizh::app {
namespace {

constexpr int kLabelColumnWidth = 54;
constexpr int kByteColumnWidth = 24;
constexpr int kRowHeight = 20;
constexpr int kOffsetBesideMain = 470;
// The least of the grid a shrunk window still shows: byte columns and data rows.
constexpr int kSmallestColumns = 4;
constexpr int kSmallestRows = 4;

// The label column as wide as the current row's label needs in bold (the header marks the
// current row so), never narrower than its 54 pixels.
int LabelColumnWidth(const QHeaderView& rows) {
    QFont bold = rows.font();
    bold.setBold(true);
    const int margin = rows.style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, &rows);
    const int widest = QFontMetrics(bold).horizontalAdvance(QStringLiteral("0x00000"));
    return std::max(kLabelColumnWidth, widest + 2 * margin + 2);
}

} // namespace

ImageWindow::ImageWindow(images::MemoryImage& image, QWidget& mainWindow)
    : QWidget(&mainWindow, Qt::Tool), image_(image), mainWindow_(mainWindow), model_(image), delegate_() {
    // Set before the window's layout creates the grid, so the grid is made in it.
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(11);
    setFont(font);
}

void ImageWindow::attachGrid(QTableView& grid) {
    grid_ = &grid;
}

QTableView& ImageWindow::grid() {
    prepareGrid();
    return *grid_;
}

void ImageWindow::setVisible(bool visible) {
    if (visible) {
        prepareGrid();
    }
    QWidget::setVisible(visible);
}

void ImageWindow::prepareGrid() {
    if (gridPrepared_ || grid_ == nullptr) {
        return;
    }
    gridPrepared_ = true;
    QTableView& grid = *grid_;
    grid.setModel(&model_);
    grid.setItemDelegate(&delegate_);
    QHeaderView& columns = *grid.horizontalHeader();
    columns.setMinimumSectionSize(kByteColumnWidth);
    columns.setDefaultSectionSize(kByteColumnWidth);
    columns.setSectionResizeMode(QHeaderView::Fixed);
    QHeaderView& rows = *grid.verticalHeader();
    const int labelWidth = LabelColumnWidth(rows);
    rows.setFixedWidth(labelWidth);
    rows.setMinimumSectionSize(kRowHeight);
    rows.setDefaultSectionSize(kRowHeight);
    rows.setSectionResizeMode(QHeaderView::Fixed);
    rows.setDefaultAlignment(Qt::AlignCenter);
    QPalette palette = grid.palette();
    palette.setColor(QPalette::Base, Qt::white);
    grid.setPalette(palette);

    // Sized to its content: the window grows by what the label column needs beyond its 54 pixels.
    const int needed = labelWidth + ImageTableModel::kColumns * kByteColumnWidth +
                       grid.verticalScrollBar()->sizeHint().width() + 2 * grid.frameWidth();
    if (needed > grid.width()) {
        grid.resize(needed, grid.height());
        resize(needed, height());
    }
    fullSize_ = size();
    // A screen too small for the whole grid beside the main window gets a narrower (or lower)
    // window whose grid scrolls, down to a few cells.
    const int chrome = grid.verticalScrollBar()->sizeHint().width() + 2 * grid.frameWidth();
    smallestSize_ = QSize(labelWidth + kSmallestColumns * kByteColumnWidth + chrome,
                          grid.horizontalHeader()->sizeHint().height() + kSmallestRows * kRowHeight + chrome);
    setFixedSize(fullSize_);
    // At its full width every column shows; a narrower window scrolls to the rest.
    grid.setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    connect(&delegate_, &CellEditDelegate::cellTextEdited, this, &ImageWindow::onCellTextEdited);
}

void ImageWindow::ShowImageWindow() {
    prepareGrid(); // its size decides where it goes
    const auto place = [this] {
        PairPlacement placement{mainWindow_.pos(), mainWindow_.pos() + QPoint(kOffsetBesideMain, 0), fullSize_,
                                true};
        if (const QScreen* screen = mainWindow_.screen()) {
            const QSize frameExtra = frameGeometry().size() - geometry().size();
            placement = PlaceImageBesideMain(screen->availableGeometry(), mainWindow_.frameGeometry(),
                                             fullSize_ + frameExtra, kOffsetBesideMain,
                                             smallestSize_ + frameExtra);
            placement.imageFrame -= frameExtra;
        }
        setFixedSize(placement.imageFrame);
        grid_->resize(placement.imageFrame);
        mainWindow_.move(placement.mainWindow);
        move(placement.imageWindow);
        return placement.fits;
    };
    place();
    show();
    // The frame is known only once the window shows the first time.
    const bool fits = place();
    // A window kept above the main window while covering it would hide its buttons and log for
    // good; on a screen too narrow for the pair the operator may bring the main window in front.
    if (QWindow* handle = windowHandle()) {
        handle->setTransientParent(fits ? mainWindow_.windowHandle() : nullptr);
    }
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
    grid().setCurrentIndex(next);
    grid().edit(next);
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
