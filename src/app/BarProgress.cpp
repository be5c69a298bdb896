#include "app/BarProgress.h"

#include <QProgressBar>

namespace strizh::app {

BarProgress::BarProgress(QProgressBar& bar, PaintPacer& pacer) : bar_(bar), pacer_(pacer) {}

void BarProgress::setRange(int minimum, int maximum) {
    // An empty range would turn the bar into a busy indicator; show it as an empty bar instead.
    bar_.setRange(minimum, maximum > minimum ? maximum : minimum + 1);
}

void BarProgress::setPosition(int position) {
    // The bar ignores a value outside its range; hold it at the nearer end instead.
    bar_.setValue(qBound(bar_.minimum(), position, bar_.maximum()));
    pacer_.step();
}

} // namespace strizh::app
