/*
 * Grows a control to its size hint's width, never shrinks it, and leaves its height.
 */
#include "app/ControlFit.h"

#include <QWidget>

#include <algorithm>

namespace strizh::app {

void WidenToText(QWidget& control) {
    control.resize(std::max(control.width(), control.sizeHint().width()), control.height());
}

} // namespace strizh::app
