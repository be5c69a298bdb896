#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>

namespace strizh::app {

// Where the main window and an image window go when the image window is shown: the image
// window's left at the main window's left + `offset`, both tops at the main window's top.
struct PairPlacement {
    QPoint mainWindow;  // top-left of the main window's frame
    QPoint imageWindow; // top-left of the image window's frame
    bool fits = true;   // false: the image window covers part of the main window
};

// `screen` is the screen's available area, `mainFrame` the main window's frame, `imageFrame`
// the size of the image window's frame. When the pair would leave the screen on the right but
// fits its width, the main window moves left just enough that the pair ends at the screen's right
// edge. When even the whole screen's width is too narrow, the main window goes to the screen's left
// edge and the image window ends at its right edge, over part of the main window.
PairPlacement PlaceImageBesideMain(const QRect& screen, const QRect& mainFrame, const QSize& imageFrame,
                                   int offset);

} // namespace strizh::app
