/*
 * Runs pending non-input events at a limited rate, measured from the end of the previous round.
 */
#include "app/PaintPacer.h"

#include <QCoreApplication>
#include <QEventLoop>

namespace strizh::app {

PaintPacer::PaintPacer(int intervalMs) : intervalMs_(intervalMs) {
    sinceLastPaint_.start();
}

void PaintPacer::step(bool force) {
    if (!force && sinceLastPaint_.elapsed() < intervalMs_) {
        return;
    }
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Restarted afterwards, so time spent painting is not counted.
    sinceLastPaint_.restart();
}

} // namespace strizh::app
