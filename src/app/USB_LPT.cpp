/*
 * Builds the main window, routes its signals to handlers and keeps it consistent while engine
 * calls run. Signals bound through bind pass runHandler, which turns an escaping exception into an
 * error box and counts nesting in handlerDepth_. Long calls go through the runner, during which
 * events still arrive, so a close request is parked in closePending_ until the outermost handler
 * returns. Calls that touch the memory images work on copies that are stored back afterwards.
 * Construction binds the controls, fills them, and only then connects the adapter.
 */
#include "app/USB_LPT.h"

#include "app/ComboItems.h"
#include "app/ControlFit.h"
#include "app/EditorMirror.h"
#include "app/ImageWindow.h"
#include "app/QtText.h"
#include "app/UiThread.h"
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

// The form's pixel font is set before the layout creates the controls: they take it as they are
// made, instead of each being re-fonted and re-measured when the form's font changes afterwards.
std::unique_ptr<Ui::TForm1> LoadLayout(QWidget* form) {
    QFont font(QStringLiteral("Verdana"));
    font.setPixelSize(11);
    form->setFont(font);
    auto ui = std::make_unique<Ui::TForm1>();
    ui->setupUi(form);
    return ui;
}

QColor ColourFromText(const QString& text) {
    bool ok = false;
    // Base 16 accepts an optional 0x prefix, and the value is read as RRGGBB: "0x505050" gives
    // 0x50, or 80, for each channel. Text that does not parse gives black.
    const unsigned value = text.toUInt(&ok, 16);
    return ok ? QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF) : QColor(Qt::black);
}

template <std::size_t N> QStringList ClockTexts(const std::array<link::ClockItem, N>& items) {
    // The table's order is kept, so text number i belongs to item number i.
    QStringList texts;
    for (const link::ClockItem& item : items) {
        texts.append(ToQString(item.text));
    }
    return texts;
}

void SetTextColour(QWidget& widget, QPalette::ColorRole role, const QColor& colour) {
    // The disabled group is left alone, so a disabled widget keeps its usual greyed text.
    QPalette palette = widget.palette();
    palette.setColor(QPalette::Active, role, colour);
    palette.setColor(QPalette::Inactive, role, colour);
    widget.setPalette(palette);
}

} // namespace

void DialogPrompt::showError(std::string_view text) {
    OnUiThreadAndWait(context_, [this, message = ToQString(text)] { dialogs_.showError(message); });
}

// Members are initialised in the order the class declares them, not in the order written here. ui_
// has to come first because log_ and the progress bars take references to its controls, and
// ownDialogs_ has to precede dialogs_, which may refer to it.
TForm1::TForm1(link::UsbApi& usb, OperatorDialogs* dialogs, QWidget* parent, const std::string& adapter)
    : QWidget(parent), ui_(LoadLayout(this)),
      ownDialogs_(dialogs == nullptr ? std::make_unique<QtOperatorDialogs>(*this) : nullptr),
      dialogs_(dialogs == nullptr ? *ownDialogs_ : *dialogs), prompt_(dialogs_, *this), log_(*ui_->Memo1),
      threadLog_(log_, *this), link_(usb, threadLog_),
      gate_([this](QWidget& receiver, const QMouseEvent& event) { watchDroppedMouse(receiver, event); }),
      runner_(gate_, this), flashProgress_(*ui_->ProgressBar1), eepromProgress_(*ui_->ProgressBar2) {
    // Set before buildInitialState, which already makes the first connection attempt.
    link_.identity = adapter;
    bindControls();
    buildInitialState();
}

TForm1::~TForm1() {
    // Runs in the destructor body, while the log and the controls that the link reports to still
    // exist; the members are destroyed only afterwards.
    link::DisconnectAdapter(link_);
}

void TForm1::setImageWindows(ImageWindow* flashWindow, ImageWindow* eepromWindow) {
    flashWindow_ = flashWindow;
    eepromWindow_ = eepromWindow;
}

const chips::ChipModel& TForm1::selectedChip() const {
    // buildInitialState fills the list from chipCatalogue in order, so a row number is used
    // directly as the catalogue index.
    return chips::chipAt(ui_->ComboBox7->currentIndex());
}

// The construction steps, in their order.
void TForm1::buildInitialState() {
    // The look that the layout file cannot say: small pixel fonts, border icons, a fixed size.
    QFont small = font();
    small.setPixelSize(9);
    for (QCheckBox* box : {ui_->CheckBox1, ui_->CheckBox2, ui_->CheckBox3, ui_->CheckBox4, ui_->CheckBox5,
                           ui_->CheckBox6, ui_->CheckBox7, ui_->CheckBox12, ui_->CheckBox13}) {
        box->setFont(small);
    }
    // Follows the font change above, because the width a text needs depends on its font.
    for (QCheckBox* box : findChildren<QCheckBox*>()) {
        WidenToText(*box);
    }
    // CustomizeWindowHint switches off the default title bar hints, so just the ones listed
    // remain; there is no maximise button, in keeping with the fixed size below.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setFixedSize(size());

    const QColor darkGray = ColourFromText(QStringLiteral("0x505050"));
    SetTextColour(*ui_->Label21, QPalette::WindowText, darkGray);
    SetTextColour(*ui_->Label22, QPalette::WindowText, darkGray);

    if (const QScreen* screen = this->screen()) {
        // rect().center() is half the window's size, so the window's middle lands on the middle of
        // the usable area. With 1920x1040 available from 0,0 and a 400x300 window, 959,519 minus
        // 199,149 puts the corner at 760,370. The size must be settled before this.
        move(screen->availableGeometry().center() - rect().center());
    }

    log_.clear();

    ui_->ComboBox11->hide();
    ui_->ComboBox12->hide();
    ui_->CheckBox11->hide();
    ui_->Label13->hide();

    // The editors' lists and fields: the configuration lists, the protection lists and the
    // 8051 option lists as for the first chip, every field "0xFF", CheckBox12 ticked.
    const chips::ChipModel& first = chips::chipAt(0);
    // config_ holds the editor's state and the controls display it, so it is built first and
    // pushed second.
    config_ = chips::InitialConfigEditor(first);
    PushConfigEditor(*ui_, config_);
    PushLockEditor(*ui_, lock_, first.family, true);

    QStringList chipList;
    for (const chips::ChipModel& chip : chips::chipCatalogue()) {
        chipList.append(ToQString(chip.listText));
    }
    // Row 0 has to agree with `first`, for which the editors were just filled.
    FillItems(*ui_->ComboBox7, chipList, 0);
    FillItems(*ui_->ComboBox8, ClockTexts(link::kIspClockItems), link::kDefaultIspClockIndex);
    FillItems(*ui_->ComboBox9, ClockTexts(link::kTargetClockItems), link::kDefaultTargetClockIndex);

    ui_->CheckBox12->hide();
    ui_->CheckBox13->hide();
    ui_->Label7->hide();
    ui_->Edit8->hide();

    arrangeConfigTab(false);
    ui_->Button15->setEnabled(false);
    ui_->CheckBox9->setChecked(false);
    ui_->Label15->setText(ToQString(first.labelText));
    ui_->SpeedButton1->show();

    const link::ConnectResult connection = link::ConnectAdapter(link_, prompt_, false);
    // A negative picture number means the attempt supplied none, and the not-connected glyph is
    // shown instead.
    setGlyph(connection.glyphPicture >= 0 ? connection.glyphPicture : link::kGlyphNotConnected);
    if (link_.connected) {
        link::SendStartupSettings(link_);
    }
}

template <typename Sender, typename Signal>
void TForm1::bind(Sender* sender, Signal signal, void (TForm1::*handler)()) {
    // The lambda takes no parameters, so a signal's own arguments, such as an index or a checked
    // state, are dropped and handlers read the controls instead. Passing `this` as context ends
    // the connection together with the window.
    connect(sender, signal, this, [this, handler] { runHandler([this, handler] { (this->*handler)(); }); });
}

// Check boxes, buttons and lists are bound by clicked and activated, which Qt emits for user
// actions and not for setChecked or setCurrentIndex. Code can therefore refill these controls
// without starting their handlers. The tab widget's currentChanged differs: it also fires when
// code changes the page.
void TForm1::bindControls() {
    bind(ui_->PageControl1, &QTabWidget::currentChanged, &TForm1::PageControl1Change);
    bind(ui_->Label5, &ClickLabel::doubleClicked, &TForm1::Label5Click);

    // Settings tab.
    bind(ui_->Label8, &ClickLabel::clicked, &TForm1::Label8Click);
    bind(ui_->Label12, &ClickLabel::clicked, &TForm1::Label12Click);
    bind(ui_->ComboBox7, &QComboBox::activated, &TForm1::ComboBox7Change);
    for (auto [list, handler] : {std::pair{ui_->ComboBox8, &TForm1::ComboBox8Change},
                                 std::pair{ui_->ComboBox9, &TForm1::ComboBox9Change}}) {
        bind(list, &QComboBox::activated, handler);
    }
    bind(ui_->SpeedButton1, &QToolButton::clicked, &TForm1::SpeedButton1Click);

    // Flash tab.
    bind(ui_->Button1, &QPushButton::clicked, &TForm1::Button1Click);
    bind(ui_->Button2, &QPushButton::clicked, &TForm1::Button2Click);
    bind(ui_->Button19, &QPushButton::clicked, &TForm1::Button19Click);
    bind(ui_->SpeedButton2, &QToolButton::clicked, &TForm1::SpeedButton2Click);
    bind(ui_->Button3, &QPushButton::clicked, &TForm1::Button3Click);
    bind(ui_->Button4, &QPushButton::clicked, &TForm1::Button4Click);
    bind(ui_->Button5, &QPushButton::clicked, &TForm1::Button5Click);
    bind(ui_->Button6, &QPushButton::clicked, &TForm1::Button6Click);

    // EEPROM tab. Its file-name field is the EEPROM image's file name, typed or opened.
    bind(ui_->Label13, &ClickLabel::clicked, &TForm1::Label13Click);
    bind(ui_->Button7, &QPushButton::clicked, &TForm1::Button7Click);
    bind(ui_->Button8, &QPushButton::clicked, &TForm1::Button8Click);
    bind(ui_->Button18, &QPushButton::clicked, &TForm1::Button18Click);
    bind(ui_->Button9, &QPushButton::clicked, &TForm1::Button9Click);
    bind(ui_->Button10, &QPushButton::clicked, &TForm1::Button10Click);
    bind(ui_->Button11, &QPushButton::clicked, &TForm1::Button11Click);
    // textEdited fires for typing but not for setText, so displaying a name in the field does not
    // write it back to the image.
    connect(ui_->Edit2, &QLineEdit::textEdited, this,
            [this](const QString& text) { eepromImage_.setFileName(text.toStdString()); });

    // Configuration tab: clicks on a byte's controls recompute its field.
    for (QCheckBox* box : {ui_->CheckBox1, ui_->CheckBox2, ui_->CheckBox3, ui_->CheckBox4, ui_->CheckBox7}) {
        bind(box, &QCheckBox::clicked, &TForm1::CheckBox1Click);
    }
    bind(ui_->ComboBox1, &QComboBox::activated, &TForm1::CheckBox1Click);
    for (QCheckBox* box : {ui_->CheckBox5, ui_->CheckBox6}) {
        bind(box, &QCheckBox::clicked, &TForm1::CheckBox5Click);
    }
    // A picked clock source first refills the start-up list (its change), then recomputes (its click).
    bind(ui_->ComboBox3, &QComboBox::activated, &TForm1::ComboBox3Change);
    // Qt calls slots in the order they were connected, so the ComboBox3Change binding above must
    // stay ahead of this loop.
    for (QComboBox* list : {ui_->ComboBox2, ui_->ComboBox3, ui_->ComboBox11, ui_->ComboBox12}) {
        bind(list, &QComboBox::activated, &TForm1::CheckBox5Click);
    }
    for (QCheckBox* box : {ui_->CheckBox12, ui_->CheckBox13}) {
        bind(box, &QCheckBox::clicked, &TForm1::CheckBox12Click);
    }
    bind(ui_->Label3, &ClickLabel::clicked, &TForm1::Label3Click);
    bind(ui_->Label2, &ClickLabel::clicked, &TForm1::Label2Click);
    bind(ui_->Label7, &ClickLabel::clicked, &TForm1::Label7Click);
    bind(ui_->Button12, &QPushButton::clicked, &TForm1::Button12Click);
    bind(ui_->Button13, &QPushButton::clicked, &TForm1::Button13Click);
    bind(ui_->Button14, &QPushButton::clicked, &TForm1::Button14Click);

    // Protection tab.
    for (QComboBox* list : {ui_->ComboBox4, ui_->ComboBox5, ui_->ComboBox6}) {
        bind(list, &QComboBox::activated, &TForm1::ComboBox4Change);
    }
    bind(ui_->CheckBox8, &QCheckBox::clicked, &TForm1::CheckBox8Click);
    bind(ui_->Label27, &ClickLabel::clicked, &TForm1::Label27Click);
    bind(ui_->Button15, &QPushButton::clicked, &TForm1::Button15Click);
    bind(ui_->Button16, &QPushButton::clicked, &TForm1::Button16Click);
    bind(ui_->Button17, &QPushButton::clicked, &TForm1::Button17Click);

    // Key releases in the byte fields, and strokes on the log panel.
    for (QLineEdit* field : {ui_->Edit3, ui_->Edit4, ui_->Edit8}) {
        field->installEventFilter(this);
    }
    // A scroll area receives its mouse events through the viewport, so a filter on Memo1 itself
    // would miss them.
    ui_->Memo1->viewport()->installEventFilter(this);
}

void TForm1::runHandler(const std::function<void()>& handler) {
    // Handlers can nest, since an operation keeps the event loop turning inside one. Exceptions
    // are caught below because Qt does not support throwing through its signal delivery.
    ++handlerDepth_;
    try {
        handler();
    } catch (const std::exception& error) {
        dialogs_.showError(QString::fromUtf8(error.what()));
    } catch (...) {
        dialogs_.showError(QStringLiteral("Неизвестная ошибка"));
    }
    --handlerDepth_;
    // Only the outermost handler carries out a postponed close: dropping from depth 2 to 1 leaves
    // it pending, dropping from 1 to 0 performs it. The depth must be zero before close(), or
    // closeEvent would postpone it once more.
    if (handlerDepth_ == 0 && closePending_) {
        closePending_ = false;
        close();
    }
}

void TForm1::runOperation(const std::function<void()>& call) {
    runner_.run(call);
}

void TForm1::runOnImages(const ImagesCall& call) {
    // The call writes to these copies, so painting can go on reading the members without sharing
    // data with the worker. Anything changed in the members meanwhile is lost, because the copies
    // replace them whole.
    images::MemoryImage flash = flashImage_;
    images::MemoryImage eeprom = eepromImage_;
    // What the call stored stays, also when an error escaped it half-way.
    const auto storeBack = [&] {
        flashImage_ = std::move(flash);
        eepromImage_ = std::move(eeprom);
    };
    try {
        runOperation([&] { call(flash, eeprom); });
    } catch (...) {
        // The partial result is stored before the error travels on to runHandler, so images and
        // hardware work done so far are not silently discarded.
        storeBack();
        throw;
    }
    storeBack();
}

void TForm1::watchDroppedMouse(QWidget& receiver, const QMouseEvent& event) {
    // Strokes over other windows, the image windows included, do not count towards closing this
    // one.
    if (event.button() != Qt::LeftButton || receiver.window() != this) {
        return;
    }
    const QPoint at = event.globalPosition().toPoint();
    if (event.type() == QEvent::MouseButtonPress) {
        // Press and release are both in global coordinates, so the stroke is measured on one
        // scale.
        droppedStroke_.begin(at.x(), at.y());
    } else if (droppedStroke_.active() && droppedStroke_.finish(at.x(), at.y()) == sgiDownRight) {
        // The active() test skips a release whose press was never recorded here, for instance one
        // made before the operation began. The close is only noted, and runHandler performs it
        // when the running handler ends.
        closePending_ = true;
    }
}

void TForm1::setGlyph(int picture) {
    // The number is kept beside the icon so that glyphPicture() can report which picture is shown.
    glyphPicture_ = picture;
    ui_->SpeedButton1->setIcon(imageList_.picture(picture));
}

void TForm1::closeEvent(QCloseEvent* event) {
    // A close that arrives while a handler still runs (the window keeps its event loop turning
    // during operations) waits until the handler has returned.
    if (handlerDepth_ > 0) {
        closePending_ = true;
        // A close event counts as accepted by default; ignoring it is what keeps the window open.
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
}

} // namespace strizh::app
