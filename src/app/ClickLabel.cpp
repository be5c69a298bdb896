/*
 * Turns mouse events into click signals. A double click arrives as press, release, double click,
 * release: the first release emits clicked(), and the flag swallows the last one.
 */
#include "app/ClickLabel.h"

#include <QMouseEvent>

namespace strizh::app {

ClickLabel::ClickLabel(QWidget* parent) : QLabel(parent) {}

void ClickLabel::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Accepting the press makes the label receive the matching release.
        event->accept();
        return;
    }
    QLabel::mousePressEvent(event);
}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (releaseEndsDoubleClick_) {
        releaseEndsDoubleClick_ = false;
        return;
    }
    // Dragging off the label before letting go cancels the click.
    if (rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void ClickLabel::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QLabel::mouseDoubleClickEvent(event);
        return;
    }
    event->accept();
    releaseEndsDoubleClick_ = true;
    emit doubleClicked();
}

} // namespace strizh::app
