#include "app/ProductionTile.h"

#include "app/QtText.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace strizh::app {

namespace {

struct LookColours {
    QColor panel;
    QColor text;
};

LookColours ColoursOf(TileLook look) {
    switch (look) {
    case TileLook::Passed:
        return {QColor(0x1b, 0x7f, 0x2e), Qt::white};
    case TileLook::Failed:
        return {QColor(0xc6, 0x28, 0x28), Qt::white};
    case TileLook::Running:
        return {QColor(0xd6, 0xe8, 0xfa), QColor(0x0d, 0x2c, 0x54)};
    case TileLook::Off:
        return {QColor(0x5f, 0x63, 0x68), Qt::white};
    case TileLook::Neutral:
        break;
    }
    return {QColor(0xdd, 0xe1, 0xe6), QColor(0x21, 0x21, 0x21)};
}

void SetColours(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    palette.setColor(QPalette::Disabled, role, colour);
    widget.setPalette(palette);
}

constexpr int kSmallestState = 14;
constexpr int kLargestState = 64;
// The tile's and the panel's frames and margins on either side of the state.
constexpr int kPanelMargins = 32;
const QString kLongestUsualWord = QStringLiteral("Программирование…");

QLabel* MakeLabel(const QString& objectName, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

ProductionTile::ProductionTile(const QString& identity, QWidget* parent)
    : QFrame(parent), identity_(MakeLabel(QStringLiteral("identity"), this)),
      serial_(MakeLabel(QStringLiteral("serial"), this)),
      chipTime_(MakeLabel(QStringLiteral("chipTime"), this)), counts_(MakeLabel(QStringLiteral("counts"), this)),
      panel_(new QFrame(this)),
      state_(MakeLabel(QStringLiteral("state"), panel_)),
      prompt_(MakeLabel(QStringLiteral("prompt"), panel_)),
      trouble_(MakeLabel(QStringLiteral("trouble"), this)) {
    setFrameShape(QFrame::StyledPanel);
    // The window gives every tile the same room; the texts fit themselves into it.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    identity_->setText(identity);
    QFont header = font();
    header.setPixelSize(20);
    header.setBold(true);
    identity_->setFont(header);
    header.setBold(false);
    serial_->setFont(header);
    chipTime_->setFont(header);
    serial_->setToolTip(QStringLiteral("Серийный номер последней микросхемы"));
    chipTime_->setToolTip(QStringLiteral("Время последней микросхемы"));

    auto* top = new QHBoxLayout;
    top->addWidget(identity_);
    top->addStretch(1);
    top->addWidget(serial_);
    top->addSpacing(12);
    top->addWidget(chipTime_);

    panel_->setObjectName(QStringLiteral("statePanel"));
    panel_->setAutoFillBackground(true);
    // The state's font follows the tile's size, never the other way round.
    for (QLabel* label : {state_, prompt_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    auto* inside = new QVBoxLayout(panel_);
    inside->addStretch(1);
    inside->addWidget(state_);
    inside->addWidget(prompt_);
    inside->addStretch(1);

    QFont small = font();
    small.setPixelSize(15);
    trouble_->setFont(small);
    trouble_->setWordWrap(true);
    SetColours(*trouble_, QPalette::WindowText, QColor(0xb7, 0x1c, 0x1c));
    trouble_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(panel_, 1);
    layout->addWidget(counts_);
    layout->addWidget(trouble_);
    showState(TileState{});
}

void ProductionTile::showState(const TileState& tile) {
    const TileView view = ViewOf(tile);
    if (state_->text() != view.state) {
        state_->setText(view.state);
        fitStateFont();
    }
    prompt_->setText(view.prompt);
    prompt_->setVisible(!view.prompt.isEmpty());
    if (look_ != view.look) {
        look_ = view.look;
        const LookColours colours = ColoursOf(view.look);
        SetColours(*panel_, QPalette::Window, colours.panel);
        SetColours(*state_, QPalette::WindowText, colours.text);
        SetColours(*prompt_, QPalette::WindowText, colours.text);
    }
    serial_->setText(SerialText(tile.serial));
    chipTime_->setText(ChipTimeText(tile.lastChipTime));
    counts_->setText(SocketCountsText(tile));
    const QString trouble = TroubleText(tile);
    trouble_->setText(trouble);
    trouble_->setVisible(!trouble.isEmpty());
}

void ProductionTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    const int headerSize = std::clamp(width() / 16, 11, 20);
    if (identity_->font().pixelSize() != headerSize) {
        for (QLabel* label : {identity_, serial_, chipTime_}) {
            QFont header = label->font();
            header.setPixelSize(headerSize);
            label->setFont(header);
        }
    }
    fitStateFont();
}

void ProductionTile::fitStateFont() {
    // The state is as large as the tile allows, so that it reads from two metres on any number of
    // tiles. Its words wrap; the longest word, and the longest the tile usually shows, must fit a
    // line, so that the size stays the same from state to state.
    const int room = width() - 2 * kPanelMargins;
    QFont big = state_->font();
    big.setBold(true);
    int size = std::clamp(std::min(width() / 11, height() / 6), kSmallestState, kLargestState);
    const QStringList words = state_->text().split(QLatin1Char(' ')) << kLongestUsualWord;
    for (; size > kSmallestState; size -= 2) {
        big.setPixelSize(size);
        const QFontMetrics metrics(big);
        if (std::all_of(words.begin(), words.end(),
                        [&](const QString& word) { return metrics.horizontalAdvance(word) <= room; })) {
            break;
        }
    }
    if (state_->font().pixelSize() != size || !state_->font().bold()) {
        big.setPixelSize(size);
        state_->setFont(big);
        QFont line = prompt_->font();
        line.setPixelSize(std::max(14, size * 11 / 20));
        prompt_->setFont(line);
    }
}

} // namespace strizh::app
