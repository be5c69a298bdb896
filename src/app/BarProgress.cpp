#include "app/BarProgress.h"

#include "app/UiThread.h"

#include <QProgressBar>

namespace strizh::app {

void BarProgress::setRange(int minimum, int maximum) {
    OnUiThread(bar_, [this, minimum, maximum] {
        // An empty range would turn the bar into a busy indicator; show it as an empty bar instead.
        bar_.setRange(minimum, maximum > minimum ? maximum : minimum + 1);
    });
}

void BarProgress::setPosition(int position) {
    OnUiThread(bar_, [this, position] {
        // The bar ignores a value outside its range; hold it at the nearer end instead.
        bar_.setValue(qBound(bar_.minimum(), position, bar_.maximum()));
    });
}

} // namespace strizh::app
