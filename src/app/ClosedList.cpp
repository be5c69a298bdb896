/*
 * Draws a combo box without typing, its text cut with an ellipsis when too wide. Painting and the
 * tooltip both rely on shownText(), so they agree on whether the text is cut; the tooltip is
 * refreshed when the item or the size changes.
 */
#include "app/ClosedList.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace strizh::app {
namespace {

// The gap the style leaves between the edit field's edge and the item's text.
constexpr int kTextGap = 1;

} // namespace

ClosedList::ClosedList(QWidget* parent) : QComboBox(parent) {
    setEditable(false);
    connect(this, &QComboBox::currentIndexChanged, this, [this] { updateToolTip(); });
}

QRect ClosedList::textArea() const {
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // The style decides how much room the frame and arrow leave for text, so the width is asked of
    // it.
    return style()
        ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this)
        .adjusted(kTextGap, 0, -kTextGap, 0);
}

QString ClosedList::shownText() const {
    return fontMetrics().elidedText(currentText(), Qt::ElideRight, textArea().width());
}

void ClosedList::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    painter.setPen(palette().color(QPalette::Text));
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Only the painted copy is shortened; currentText() keeps the whole item.
    option.currentText = shownText();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

void ClosedList::resizeEvent(QResizeEvent* event) {
    QComboBox::resizeEvent(event);
    updateToolTip();
}

void ClosedList::updateToolTip() {
    setToolTip(shownText() == currentText() ? QString() : currentText());
}

} // namespace strizh::app
