#include "app/WindowPlacement.h"

#include <algorithm>

namespace strizh::app {

PairPlacement PlaceImageBesideMain(const QRect& screen, const QRect& mainFrame, const QSize& imageFrame,
                                   int offset) {
    PairPlacement placement{mainFrame.topLeft(), mainFrame.topLeft() + QPoint(offset, 0), true};
    const int pairWidth = std::max(offset + imageFrame.width(), mainFrame.width());
    const int overRight = mainFrame.left() + pairWidth - (screen.right() + 1);
    if (overRight <= 0) {
        return placement;
    }
    if (pairWidth <= screen.width()) {
        placement.mainWindow.rx() -= overRight;
        placement.imageWindow.rx() -= overRight;
        return placement;
    }
    // The least overlap: the main window at the screen's left edge, the image window at its right.
    placement.mainWindow.setX(std::min(mainFrame.left(), screen.left()));
    placement.imageWindow.setX(screen.right() + 1 - imageFrame.width());
    placement.fits = false;
    return placement;
}

} // namespace strizh::app
