#include "app/USB_LPT.h"

#include "app/ComboItems.h"
#include "app/ListTexts.h"
#include "link/ClockCodes.h"
#include "link/Connection.h"
#include "ui_USB_LPT.h"

#include <QCloseEvent>
#include <QMouseEvent>
#include <QScreen>
#include <QSignalBlocker>

#include <exception>

namespace strizh::app {
namespace {

std::unique_ptr<Ui::TForm1> LoadLayout(QWidget* form) {
    auto ui = std::make_unique<Ui::TForm1>();
    ui->setupUi(form);
    return ui;
}

QColor ColourFromText(const QString& text) {
    bool ok = false;
    const unsigned value = text.toUInt(&ok, 16);
    return ok ? QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF) : QColor(Qt::black);
}

void SetTextColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget.setPalette(palette);
}

} // namespace

void DialogPrompt::showError(std::string_view text) {
    dialogs_.showError(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

TForm1::TForm1(link::UsbApi& usb, OperatorDialogs* dialogs, QWidget* parent)
    : QWidget(parent), ui_(LoadLayout(this)),
      ownDialogs_(dialogs == nullptr ? std::make_unique<QtOperatorDialogs>(*this) : nullptr),
      dialogs_(dialogs == nullptr ? *ownDialogs_ : *dialogs), prompt_(dialogs_), log_(*ui_->Memo1),
      link_(usb, log_), flashProgress_(*ui_->ProgressBar1, pacer_),
      eepromProgress_(*ui_->ProgressBar2, pacer_) {
    bindControls();
    buildInitialState();
}

TForm1::~TForm1() {
    link::DisconnectAdapter(link_);
}

void TForm1::setImageWindows(QWidget* flashWindow, QWidget* eepromWindow) {
    flashWindow_ = flashWindow;
    eepromWindow_ = eepromWindow;
}

const chips::ChipModel& TForm1::selectedChip() const {
    return chips::chipAt(ui_->ComboBox7->currentIndex());
}

// The construction steps, in their order.
void TForm1::buildInitialState() {
    // The look that the layout file cannot say: pixel fonts, border icons, a fixed size.
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(11);
    setFont(font);
    QFont small = font;
    small.setPixelSize(9);
    for (QCheckBox* box : {ui_->CheckBox1, ui_->CheckBox2, ui_->CheckBox3, ui_->CheckBox4, ui_->CheckBox5,
                           ui_->CheckBox6, ui_->CheckBox7, ui_->CheckBox12, ui_->CheckBox13}) {
        box->setFont(small);
    }
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    const QColor darkGray = ColourFromText(QStringLiteral("0x505050"));
    SetTextColour(*ui_->Label21, QPalette::WindowText, darkGray);
    SetTextColour(*ui_->Label22, QPalette::WindowText, darkGray);

    if (const QScreen* screen = this->screen()) {
        move(screen->availableGeometry().center() - rect().center());
    }

    log_.clear();

    ui_->ComboBox11->hide();
    ui_->ComboBox12->hide();
    ui_->CheckBox11->hide();
    ui_->Label13->hide();

    const chips::ChipModel& first = chips::chipAt(0);
    FillItems(*ui_->ComboBox1, lists::BootSizeTexts(first), 0);
    FillItems(*ui_->ComboBox2, lists::kStartupGroupA, lists::kStartupDefault);
    FillItems(*ui_->ComboBox3, lists::kClockSources, lists::kClockSourceDefault);
    FillItems(*ui_->ComboBox4, lists::kAvrMemoryLock, 0);
    FillItems(*ui_->ComboBox5, lists::kApplicationLock, 0);
    FillItems(*ui_->ComboBox6, lists::kBootLock, 0);
    QStringList chipList;
    for (const chips::ChipModel& chip : chips::chipCatalogue()) {
        chipList.append(
            QString::fromUtf8(chip.listText.data(), static_cast<qsizetype>(chip.listText.size())));
    }
    FillItems(*ui_->ComboBox7, chipList, 0);
    QStringList ispList;
    for (const link::ClockItem& item : link::kIspClockItems) {
        ispList.append(QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size())));
    }
    FillItems(*ui_->ComboBox8, ispList, link::kDefaultIspClockIndex);
    QStringList clkList;
    for (const link::ClockItem& item : link::kTargetClockItems) {
        clkList.append(QString::fromUtf8(item.text.data(), static_cast<qsizetype>(item.text.size())));
    }
    FillItems(*ui_->ComboBox9, clkList, link::kDefaultTargetClockIndex);
    FillItems(*ui_->ComboBox11, lists::kSerialProgramming, 0);
    FillItems(*ui_->ComboBox12, lists::kClockDoubling, 0);

    ui_->CheckBox12->hide();
    ui_->CheckBox12->setChecked(true);
    ui_->CheckBox13->hide();
    ui_->Label7->hide();
    ui_->Edit8->hide();

    arrangeConfigTab(false);
    ui_->Button15->setEnabled(false);
    ui_->CheckBox9->setChecked(false);
    for (QLineEdit* field : {ui_->Edit3, ui_->Edit4, ui_->Edit8, ui_->Edit6}) {
        field->setText(QStringLiteral("0xFF"));
    }
    ui_->Label15->setText(
        QString::fromUtf8(first.labelText.data(), static_cast<qsizetype>(first.labelText.size())));
    ui_->SpeedButton1->show();

    const link::ConnectResult connection = link::ConnectAdapter(link_, prompt_, false);
    setGlyph(connection.glyphPicture >= 0 ? connection.glyphPicture : link::kGlyphNotConnected);
    if (link_.connected) {
        link::SendStartupSettings(link_);
    }
}

template <typename Sender, typename Signal>
void TForm1::bind(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    connect(sender, signal, this, [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
}

void TForm1::bindControls() {
    bind(ui_->PageControl1, &QTabWidget::currentChanged, &TForm1::PageControl1Change);
    bind(ui_->Label8, &ClickLabel::clicked, &TForm1::Label8Click);
    bind(ui_->Label12, &ClickLabel::clicked, &TForm1::Label12Click);
    bind(ui_->Label13, &ClickLabel::clicked, &TForm1::Label13Click);
    bind(ui_->Label27, &ClickLabel::clicked, &TForm1::Label27Click);
    bind(ui_->CheckBox8, &QCheckBox::clicked, &TForm1::CheckBox8Click);
    bind(ui_->ComboBox7, &QComboBox::activated, &TForm1::ComboBox7Change);
    bind(ui_->ComboBox8, &QComboBox::activated, &TForm1::ComboBox8Change);
    bind(ui_->ComboBox8->lineEdit(), &QLineEdit::textEdited, &TForm1::ComboBox8Change);
    bind(ui_->ComboBox9, &QComboBox::activated, &TForm1::ComboBox9Change);
    bind(ui_->ComboBox9->lineEdit(), &QLineEdit::textEdited, &TForm1::ComboBox9Change);
    bind(ui_->SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);
    bind(ui_->SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);

    ui_->Memo1->viewport()->installEventFilter(this);
}

void TForm1::runHandler(const std::function<void()>& handler) {
    ++handlerDepth_;
    try {
        handler();
    } catch (const std::exception& error) {
        dialogs_.showError(QString::fromUtf8(error.what()));
    } catch (...) {
        dialogs_.showError(QStringLiteral("Неизвестная ошибка"));
    }
    --handlerDepth_;
    if (handlerDepth_ == 0 && closePending_) {
        closePending_ = false;
        close();
    }
}

void TForm1::setGlyph(int picture) {
    glyphPicture_ = picture;
    ui_->SpeedButton1->setIcon(imageList_.picture(picture));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close that arrives while a handler still runs (the window repaints during long
    // operations) waits until the handler has returned.
    if (handlerDepth_ > 0) {
        closePending_ = true;
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace strizh::app
