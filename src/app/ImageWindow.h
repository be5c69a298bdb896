#pragma once

#include "app/CellEditDelegate.h"
#include "app/ImageTableModel.h"
#include "images/MemoryImage.h"

#include <QWidget>

class QAbstractButton;
class QTableView;

namespace strizh::app {

// What the Flash and the EEPROM image windows share: the hex grid over one image, shown to
// the right of the main window. Created hidden; closing it with its close box hides it.
class ImageWindow : public QWidget {
    Q_OBJECT
  public:
    [[nodiscard]] images::MemoryImage& image() { return image_; }
    [[nodiscard]] QTableView& grid();

    // Top at the main window's top, left at its left + 470; the focus goes back to the main window.
    // On a screen too small for the pair at the main window's place, the main window first moves
    // left just enough that the pair ends at the screen's right edge (PlaceImageBesideMain).
    void ShowImageWindow();
    void HideImageWindow();
    // The window's button is disabled while the window is shown or hidden.
    void ToggleImageWindow(QAbstractButton& button);
    // Shows the image afresh after an operation or a file changed it.
    void reload();

    // The two-character rule, in grid coordinates (column 1..16, data row from 1): a text of
    // exactly two characters is stored and the editor moves to the next cell, column 1 of the
    // next row after column 16. After the last cell of the last row the editor stays.
    // Returns true when the editor moved.
    bool EditCell(int column, int row, const QString& text);

  protected:
    ImageWindow(images::MemoryImage& image, QWidget& mainWindow);
    // Called by the concrete window once its layout is loaded.
    void attachGrid(QTableView& grid);
    void setVisible(bool visible) override;

  private:
    // The grid's model, fonts and sizes, set up the first time the grid is needed: a window the
    // operator never opens costs the program's start nothing.
    void prepareGrid();
    void onCellTextEdited(const QModelIndex& index, const QString& text, QWidget* editor);

    images::MemoryImage& image_;
    QWidget& mainWindow_;
    ImageTableModel model_;
    CellEditDelegate delegate_;
    QTableView* grid_ = nullptr;
    bool gridPrepared_ = false;
    QSize fullSize_;     // the whole grid's width, its layout's height
    QSize smallestSize_; // a few cells: the least a small screen shrinks the window to
};

} // namespace strizh::app
