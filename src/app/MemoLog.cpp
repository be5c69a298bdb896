/*
 * Mirrors each log line into the text panel and into a list of its own, and recolours the panel as
 * a whole through its palette. Clearing empties both copies but leaves the colour as it was.
 */
#include "app/MemoLog.h"

#include "app/QtText.h"

#include <QPalette>
#include <QPlainTextEdit>
#include <QScrollBar>

namespace strizh::app {

MemoLog::MemoLog(QPlainTextEdit& memo) : memo_(memo) {
    setColour(report::LogColour::Black);
}

void MemoLog::clear() {
    memo_.clear();
    lines_.clear();
}

void MemoLog::append(std::string_view line) {
    const QString text = ToQString(line);
    lines_.append(text);
    memo_.appendPlainText(text);
    // Moved after the append, because the new line may have raised the scroll bar's maximum.
    memo_.verticalScrollBar()->setValue(memo_.verticalScrollBar()->maximum());
}

void MemoLog::setColour(report::LogColour colour) {
    colour_ = colour;
    // The text role of every colour group: the whole panel, old lines included, takes the colour.
    QPalette palette = memo_.palette();
    const QColor text = colour == report::LogColour::Red ? QColor(Qt::red) : QColor(Qt::black);
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Text, text);
    }
    memo_.setPalette(palette);
}

} // namespace strizh::app
