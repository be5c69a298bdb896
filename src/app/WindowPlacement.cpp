#include "app/WindowPlacement.h"

#include <algorithm>

namespace strizh::app {

PairPlacement PlaceImageBesideMain(const QRect& screen, const QRect& mainFrame, const QSize& imageFrame,
                                   int offset, const QSize& smallestImageFrame) {
    PairPlacement placement{mainFrame.topLeft(), mainFrame.topLeft() + QPoint(offset, 0), imageFrame, true};
    const int heightLeft = screen.bottom() + 1 - mainFrame.top();
    placement.imageFrame.setHeight(
        std::max(smallestImageFrame.height(), std::min(imageFrame.height(), heightLeft)));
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
    placement.mainWindow.setX(std::min(mainFrame.left(), screen.left()));
    const int widthLeft = screen.right() + 1 - (placement.mainWindow.x() + offset);
    if (widthLeft >= smallestImageFrame.width() && widthLeft > 0) {
        // Side by side, the image window narrower: every control of the main window stays in view.
        placement.imageWindow.setX(placement.mainWindow.x() + offset);
        placement.imageFrame.setWidth(widthLeft);
        return placement;
    }
    // The least overlap: the main window at the screen's left edge, the image window at its right.
    placement.imageFrame.setWidth(std::min(imageFrame.width(), screen.width()));
    placement.imageWindow.setX(screen.right() + 1 - placement.imageFrame.width());
    placement.fits = false;
    return placement;
}

} // namespace strizh::app
