/*
 * Paints both connection-state pictures once, at construction, and afterwards hands them out by
 * index.
 */
#include "app/ImageList.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace strizh::app {
namespace {

// A USB plug on its cable, and a round badge: a red cross when no adapter is open, a green
// tick when one is.
QPixmap DrawGlyph(bool connected) {
    // QPixmap needs a QGuiApplication, so an ImageList can be built only once the application
    // object exists.
    QPixmap pixmap(ImageList::kSide, ImageList::kSide);
    pixmap.fill(Qt::white);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);

    const QColor metal = connected ? QColor(70, 70, 80) : QColor(150, 150, 150);
    painter.setPen(QPen(metal, 3, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 40), QPointF(14, 30)); // cable
    painter.setPen(Qt::NoPen);
    painter.setBrush(metal);
    painter.save();
    // The plug is drawn lying along the x axis, which the turn points up and to the right. The
    // body's back end (-11, 0) lands near (14, 30), where the cable stops.
    painter.translate(22, 22);
    painter.rotate(-45);
    painter.drawRoundedRect(QRectF(-11, -7, 16, 14), 2, 2); // plug body
    painter.drawRect(QRectF(5, -5, 10, 10));                // contact shell
    painter.setBrush(Qt::white);
    painter.drawRect(QRectF(8, -3, 5, 2)); // contact slots
    painter.drawRect(QRectF(8, 1, 5, 2));
    // Drops the shift and turn; the badge below is placed in plain pixmap coordinates.
    painter.restore();

    const QRectF badge(27, 27, 18, 18);
    painter.setBrush(connected ? QColor(30, 150, 50) : QColor(200, 30, 30));
    painter.drawEllipse(badge);
    painter.setPen(QPen(Qt::white, 2.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (connected) {
        QPainterPath tick;
        tick.moveTo(31.5, 36.5);
        tick.lineTo(35, 40);
        tick.lineTo(41, 32.5);
        painter.drawPath(tick);
    } else {
        painter.drawLine(QPointF(32, 32), QPointF(40, 40));
        painter.drawLine(QPointF(40, 32), QPointF(32, 40));
    }
    return pixmap;
}

} // namespace

ImageList::ImageList() : pictures_{QIcon(DrawGlyph(false)), QIcon(DrawGlyph(true))} {}

QIcon ImageList::picture(int index) const {
    // An index outside the list gives a null icon instead of reading past the end.
    return index >= 0 && index < count() ? pictures_[index] : QIcon();
}

} // namespace strizh::app
