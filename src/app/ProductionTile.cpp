#include "app/ProductionTile.h"

#include "app/QtText.h"

#include <QFontMetrics>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>
#include <span>
#include <utility>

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

constexpr int kSmallestState = 9;
constexpr int kLargestState = 96;
constexpr int kSmallestLine = 8;
// The panel's own margins on either side of the state, and between the state and the line under it.
constexpr int kPanelMargin = 6;
constexpr int kStateSpacing = 4;

// The longest texts a tile usually shows, with the line under each: the state's size is chosen for
// them, by the room of the panel alone, so that it stays the same from chip to chip. A verdict
// (ГОДНА, БРАК) is sized among verdicts only, so that no other state's length makes it smaller.
struct Shown {
    const char* state;
    const char* prompt;
};
constexpr Shown kLongestVerdicts[] = {
    {"ГОДНА", "Извлеките микросхему"},
    {"БРАК: сравнение массива пользователя", "Извлеките микросхему"},
    {"БРАК: проверка тактирования", "Извлеките микросхему"},
    {"БРАК: другая микросхема", "Вставьте микросхему"},
};
constexpr Shown kLongestOthers[] = {
    {"Программирование… 100 %", "сравнение массива пользователя"},
    {"Извлеките микросхему", ""},
    {"Вставьте микросхему", ""},
    {"Адаптер отключён", ""},
};

int LineSize(int stateSize) {
    return std::max(kSmallestLine, stateSize * 11 / 20);
}

// Whether `state` in bold at `size`, with `prompt` under it, fits `room` without breaking a word.
bool Fits(const QFont& base, int size, const QString& state, const QString& prompt, const QSize& room) {
    QFont big = base;
    big.setBold(true);
    big.setPixelSize(size);
    QFont line = base;
    line.setBold(false);
    line.setPixelSize(LineSize(size));
    int height = 0;
    for (const auto& [text, font] : {std::pair{state, big}, std::pair{prompt, line}}) {
        if (text.isEmpty()) {
            continue;
        }
        const QFontMetrics metrics(font);
        for (const QString& word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            if (metrics.horizontalAdvance(word) > room.width()) {
                return false;
            }
        }
        // A pixel more than the metrics say: a label's own rounding takes one.
        height += (height > 0 ? kStateSpacing : 0) + 2 +
                  metrics.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap | Qt::AlignCenter, text)
                      .height();
    }
    return height <= room.height();
}

// The largest size at which every text shown fits, no larger than `largest`.
int LargestFitting(const QFont& base, std::span<const Shown> texts, const QSize& room, int largest) {
    int size = std::max(largest, kSmallestState);
    for (; size > kSmallestState; --size) {
        if (std::all_of(texts.begin(), texts.end(), [&](const Shown& shown) {
                return Fits(base, size, QString::fromUtf8(shown.state), QString::fromUtf8(shown.prompt), room);
            })) {
            break;
        }
    }
    return size;
}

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
    top->addSpacing(8);
    top->addWidget(chipTime_);

    panel_->setObjectName(QStringLiteral("statePanel"));
    panel_->setAutoFillBackground(true);
    // The state's font follows the tile's size, never the other way round.
    for (QLabel* label : {state_, prompt_}) {
        label->setAlignment(Qt::AlignCenter);
        label->setWordWrap(true);
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    // The panel takes whatever room the tile leaves; the state and the line under it are placed in
    // its middle by fitStateFont, not by a layout, so that their texts never change the panel's size.
    panel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);

    QFont small = font();
    small.setPixelSize(15);
    trouble_->setFont(small);
    counts_->setFont(small);
    trouble_->setWordWrap(true);
    // Every tile keeps the trouble's room, so that every panel, and every verdict, has one size.
    QSizePolicy troublePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    troublePolicy.setRetainSizeWhenHidden(true);
    trouble_->setSizePolicy(troublePolicy);
    trouble_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    panel_->installEventFilter(this);
    SetColours(*trouble_, QPalette::WindowText, QColor(0xb7, 0x1c, 0x1c));
    trouble_->hide();

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 3, 5, 3);
    layout->setSpacing(2);
    layout->addLayout(top);
    layout->addWidget(panel_, 1);
    layout->addWidget(counts_);
    layout->addWidget(trouble_);
    showState(TileState{});
}

void ProductionTile::showState(const TileState& tile) {
    const TileView view = ViewOf(tile);
    const bool refit = state_->text() != view.state || prompt_->text() != view.prompt || look_ != view.look;
    state_->setText(view.state);
    prompt_->setText(view.prompt);
    prompt_->setVisible(!view.prompt.isEmpty());
    if (look_ != view.look) {
        look_ = view.look;
        const LookColours colours = ColoursOf(view.look);
        SetColours(*panel_, QPalette::Window, colours.panel);
        SetColours(*state_, QPalette::WindowText, colours.text);
        SetColours(*prompt_, QPalette::WindowText, colours.text);
    }
    if (refit) {
        fitStateFont();
    }
    const bool headerChanged =
        serial_->text() != SerialText(tile.serial) || chipTime_->text() != ChipTimeText(tile.lastChipTime);
    serial_->setText(SerialText(tile.serial));
    chipTime_->setText(ChipTimeText(tile.lastChipTime));
    counts_->setText(SocketCountsText(tile));
    const QString trouble = TroubleText(tile);
    if (trouble_->text() != trouble) {
        trouble_->setText(trouble);
        fitTroubleFont();
    }
    trouble_->setVisible(!trouble.isEmpty());
    if (headerChanged) {
        fitHeader();
    }
}

void ProductionTile::resizeEvent(QResizeEvent* event) {
    QFrame::resizeEvent(event);
    fitHeader();
    fitTroubleFont();
}

bool ProductionTile::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_ && event->type() == QEvent::Resize) {
        verdictSize_ = 0; // the room changed
        fitStateFont();
    }
    return QFrame::eventFilter(watched, event);
}

void ProductionTile::fitHeader() {
    // The identity, the serial number and the chip's time on one line: as large as the tile's width
    // lets them be, up to 20 px; the counts under the panel the same, a little smaller.
    const int room = contentsRect().width() - 12 - 8 - 8;
    int size = std::clamp(width() / 14, 9, 20);
    QFont header = identity_->font();
    for (; size > 9; --size) {
        header.setPixelSize(size);
        header.setBold(true);
        const int identity = QFontMetrics(header).horizontalAdvance(identity_->text());
        header.setBold(false);
        const QFontMetrics metrics(header);
        if (identity + metrics.horizontalAdvance(serial_->text()) + metrics.horizontalAdvance(chipTime_->text()) <=
                room &&
            QFontMetrics(header).horizontalAdvance(SocketCountsText(TileState{}) + QStringLiteral("000")) <= room) {
            break;
        }
    }
    if (identity_->font().pixelSize() != size) {
        for (QLabel* label : {identity_, serial_, chipTime_}) {
            QFont font = label->font();
            font.setPixelSize(size);
            label->setFont(font);
        }
        QFont small = counts_->font();
        small.setPixelSize(std::max(9, size - 2));
        counts_->setFont(small);
    }
}

void ProductionTile::fitTroubleFont() {
    // Two lines are kept for a trouble under every tile; a long one is set smaller to fit them.
    const int width = std::max(1, contentsRect().width() - 12);
    QFont small = trouble_->font();
    const int usual = std::clamp(this->width() / 16, 9, 15);
    small.setPixelSize(usual);
    const int room = 2 * QFontMetrics(small).lineSpacing() + 2;
    int size = usual;
    for (; size > kSmallestLine; --size) {
        small.setPixelSize(size);
        const QFontMetrics metrics(small);
        if (metrics.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, trouble_->text()).height() <= room) {
            break;
        }
    }
    if (trouble_->font().pixelSize() != size) {
        small.setPixelSize(size);
        trouble_->setFont(small);
    }
    if (trouble_->height() != room) {
        trouble_->setFixedHeight(room);
    }
}

void ProductionTile::fitStateFont() {
    // The state is as large as the panel allows, so that it reads from two metres on any number of
    // tiles, and the same from chip to chip: its size comes from the panel's room and the longest
    // texts of its kind, not from the text shown now. Only a text longer than those is set smaller.
    const QSize room = panel_->contentsRect().size() - QSize(2 * kPanelMargin, 2 * kPanelMargin);
    if (room.width() <= 0 || room.height() <= 0) {
        return;
    }
    if (verdictSize_ == 0) {
        const int largest = std::min(kLargestState, room.height() / 2);
        verdictSize_ = LargestFitting(font(), kLongestVerdicts, room, largest);
        otherSize_ = LargestFitting(font(), kLongestOthers, room, largest);
    }
    const bool verdict = look_ == TileLook::Passed || look_ == TileLook::Failed;
    int size = verdict ? verdictSize_ : otherSize_;
    while (size > kSmallestState && !Fits(font(), size, state_->text(), prompt_->text(), room)) {
        --size;
    }
    QFont big = state_->font();
    if (big.pixelSize() != size || !big.bold()) {
        big.setBold(true);
        big.setPixelSize(size);
        state_->setFont(big);
    }
    QFont line = prompt_->font();
    if (line.pixelSize() != LineSize(size)) {
        line.setPixelSize(LineSize(size));
        prompt_->setFont(line);
    }
    // In the middle of the panel, the line under the state.
    const QRect inside = panel_->contentsRect().adjusted(kPanelMargin, kPanelMargin, -kPanelMargin, -kPanelMargin);
    const int stateHeight = state_->heightForWidth(inside.width());
    const int promptHeight = prompt_->text().isEmpty() ? 0 : prompt_->heightForWidth(inside.width());
    const int total = stateHeight + (promptHeight > 0 ? kStateSpacing + promptHeight : 0);
    const int top = inside.top() + std::max(0, (inside.height() - total) / 2);
    state_->setGeometry(inside.left(), top, inside.width(), stateHeight);
    prompt_->setGeometry(inside.left(), top + stateHeight + kStateSpacing, inside.width(), promptHeight);
}

} // namespace strizh::app
