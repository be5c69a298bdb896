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
    QSize imageFrame;   // the image window's frame: as asked, or shrunk to what the screen leaves
    bool fits = true;   // false: the image window covers part of the main window
};

// `screen` is the screen's available area, `mainFrame` the main window's frame, `imageFrame`
// the size of the image window's frame. When the pair would leave the screen on the right but
// fits its width, the main window moves left just enough that the pair ends at the screen's right
// edge. When the screen is narrower than the pair, the main window goes to the screen's left edge
// and the image window, beside it, shrinks to the width left (its grid scrolls), but not below
// `smallestImageFrame`'s width; only a screen too narrow even for that gets an image window over
// part of the main window, ending at the screen's right edge. The image window is never taller
// than the screen leaves below its top, nor lower than `smallestImageFrame`'s height.
PairPlacement PlaceImageBesideMain(const QRect& screen, const QRect& mainFrame, const QSize& imageFrame,
                                   int offset, const QSize& smallestImageFrame = QSize(0, 0));

} // namespace strizh::app
