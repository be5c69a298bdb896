// The settings tab: chip selection, the two clock lists, the connect and reset buttons.
#include "app/ComboItems.h"
#include "app/ControlFit.h"
#include "app/EditorMirror.h"
#include "app/QtText.h"
#include "app/USB_LPT.h"
#include "link/ClockCodes.h"
#include "link/Connection.h"
#include "link/Transactions.h"
#include "operations/Signature.h"
#include "report/ReportBlocks.h"
#include "ui_USB_LPT.h"

namespace strizh::app {
namespace {

// Top of the low byte's field for each family. Its caption sits 3 pixels lower, at 9 or 43, to
// line up with the text inside the field.
constexpr int kAvrLowByteRowTop = 6;
constexpr int kMcs51ByteRowTop = 40;

void MoveTop(QWidget& widget, int top) {
    widget.move(widget.x(), top);
}

// A byte's caption ends a little before its field, so that its colon never touches the field.
constexpr int kCaptionGap = 4;

// Right-aligns a caption against its field. The caption's text must already be set, because its
// width comes from sizeHint: a caption 80 wide before a field at x = 200 goes to 200 - 4 - 80 =
// 116. Its vertical position is kept, so the row can be set before or after.
void PlaceBeforeField(QWidget& caption, const QWidget& field) {
    caption.resize(caption.sizeHint().width(), caption.height());
    caption.move(field.x() - kCaptionGap - caption.width(), caption.y());
}

} // namespace

void TForm1::ComboBox7Change() {
    selectChip(ui_->ComboBox7->currentIndex());
}

void TForm1::ComboBox8Change() {
    const int item = SelectedItem(*ui_->ComboBox8);
    runOperation([&] { link::ApplyIspClock(link_, item); });
}

void TForm1::ComboBox9Change() {
    const int item = SelectedItem(*ui_->ComboBox9);
    runOperation([&] { link::ApplyTargetClock(link_, item); });
}

// Connects the adapter and then brings it in line with the window. The startup settings go out
// inside the same operation, and only if the link came up; a negative picture number leaves the
// glyph as it is.
void TForm1::SpeedButton1Click() {
    link::ConnectResult connection;
    runOperation([&] {
        connection = link::ConnectAdapter(link_, prompt_, true);
        if (link_.connected) {
            link::SendStartupSettings(link_);
        }
    });
    if (connection.glyphPicture >= 0) {
        setGlyph(connection.glyphPicture);
    }
    if (link_.connected) {
        // Selecting the current chip again sends its clocks and core mode, which could not reach
        // an adapter that was not yet connected.
        selectChip(ui_->ComboBox7->currentIndex());
    }
}

void TForm1::SpeedButton2Click() {
    runOperation([this] { link::ResetTarget(link_); });
}

void TForm1::Label5Click() {
    const chips::ChipModel& chip = selectedChip();
    runOperation([&] { operations::ShowSignature(link_, chip); });
}

// Moves the window and the adapter over to another chip. The order matters: the editors are
// pulled, then arranged for the chip, and the family method pushes them. A pull after the
// arranging would put the old selections back over the new defaults.
void TForm1::selectChip(int position) {
    ShowItem(*ui_->ComboBox7, position);
    const chips::ChipModel& chip = chips::chipAt(position);
    // The editors keep check states, field texts and the other protection lists; the lists of
    // the chip's family are refilled with their defaults.
    PullConfigEditor(*ui_, config_);
    PullLockEditor(*ui_, lock_);
    chips::ArrangeConfigEditorForChip(config_, chip);
    chips::ArrangeLockEditorForChip(lock_);
    if (chip.isMcs51()) {
        selectMcs51Family(chip);
    } else {
        selectAvrFamily();
        // The AVR path has a second step because captions and the number of bytes differ from chip
        // to chip; the family step comes first since it shows controls this one may hide again.
        selectAvrChip(chip);
    }
}

// Lays out the tabs for an MCS-51 chip, which here has a single configuration byte, and fixes both
// clocks. Whatever is hidden, moved or disabled here must be undone in selectAvrFamily, or it
// would stay that way after switching back.
void TForm1::selectMcs51Family(const chips::ChipModel& chip) {
    ui_->CheckBox11->show();
    ui_->Label13->show();
    ui_->Label15->setText(ToQString(chip.labelText));
    PushLockEditor(*ui_, lock_, chip.family, false);
    ui_->ComboBox11->show();
    ui_->ComboBox11->setEnabled(false);
    ui_->ComboBox12->show();
    ui_->ComboBox1->hide();
    PushConfigEditor(*ui_, config_);
    ui_->ComboBox5->hide();
    ui_->ComboBox6->hide();
    // The controls have different types, so each is cast to QWidget* to let the braced list have
    // one element type.
    for (QWidget* control : {static_cast<QWidget*>(ui_->CheckBox1), static_cast<QWidget*>(ui_->CheckBox2),
                             static_cast<QWidget*>(ui_->CheckBox3), static_cast<QWidget*>(ui_->CheckBox4),
                             static_cast<QWidget*>(ui_->CheckBox5), static_cast<QWidget*>(ui_->CheckBox6),
                             static_cast<QWidget*>(ui_->CheckBox7), static_cast<QWidget*>(ui_->CheckBox12),
                             static_cast<QWidget*>(ui_->CheckBox13), static_cast<QWidget*>(ui_->Edit4),
                             static_cast<QWidget*>(ui_->Edit8), static_cast<QWidget*>(ui_->Label2),
                             static_cast<QWidget*>(ui_->Label7)}) {
        control->hide();
    }
    // The serial-programming list takes the whole first row, so both its texts show whole
    // (it is disabled and cannot be opened); the byte field goes beside the frequency list.
    ui_->Label3->setText(QStringLiteral("Значение байта:"));
    ui_->Label3->adjustSize();
    ui_->Label3->move(294, kMcs51ByteRowTop + 3);
    ui_->Edit3->move(ui_->Edit3->x(), kMcs51ByteRowTop);

    // The list shows and the adapter receives the same index, so the disabled list still tells the
    // clock in use.
    ShowItem(*ui_->ComboBox8, link::kMcs51IspClockIndex);
    ui_->ComboBox8->setEnabled(false);
    runOperation([this] { link::SetIspClock(link_, link::IspClockCode(link::kMcs51IspClockIndex)); });
    ShowItem(*ui_->ComboBox9, link::kMcs51TargetClockIndex);
    ui_->ComboBox9->setEnabled(false);
    // The target clock goes out before the core mode, in one operation. Without a connection the
    // mode is not sent and the log says so; the report uses the thread log because it is made
    // inside the operation.
    runOperation([this] {
        link::SetTargetClock(link_, link::TargetClockCode(link::kMcs51TargetClockIndex));
        if (link_.connected) {
            link::SetCoreMode(link_, chips::ChipFamily::Mcs51);
        } else {
            report::ReportNotConnected(threadLog_);
        }
    });
}

// Undoes the MCS-51 layout and enables the clock lists again. It runs on each choice of an AVR
// chip, even after another AVR chip, so both clocks go back to their defaults and a speed picked
// earlier has to be picked again.
void TForm1::selectAvrFamily() {
    ui_->CheckBox11->hide();
    ui_->Label13->hide();
    ui_->ComboBox8->setEnabled(true);
    ShowItem(*ui_->ComboBox8, link::kDefaultIspClockIndex);
    runOperation([this] { link::SetIspClock(link_, link::IspClockCode(link::kDefaultIspClockIndex)); });
    ui_->ComboBox9->setEnabled(true);
    ShowItem(*ui_->ComboBox9, link::kDefaultTargetClockIndex);
    runOperation(
        [this] { link::SetTargetClock(link_, link::TargetClockCode(link::kDefaultTargetClockIndex)); });
    ui_->ComboBox5->show();
    ui_->ComboBox6->show();
    ui_->ComboBox11->hide();
    PushLockEditor(*ui_, lock_, chips::ChipFamily::Avr, false);
    for (QCheckBox* box : {ui_->CheckBox1, ui_->CheckBox2, ui_->CheckBox3, ui_->CheckBox4, ui_->CheckBox5,
                           ui_->CheckBox6, ui_->CheckBox7, ui_->CheckBox12, ui_->CheckBox13}) {
        box->show();
    }
    ui_->ComboBox11->hide();
    ui_->ComboBox12->hide();
    ui_->ComboBox1->show();
    PushConfigEditor(*ui_, config_);
    ui_->Edit4->show();
    // Shown here for the family as a whole; arrangeConfigTab, called afterwards, hides it again
    // for a chip without the extended byte.
    ui_->Edit8->show();
    ui_->Label2->show();
    ui_->Label3->setText(QStringLiteral("Младший байт:"));
    ui_->Label3->adjustSize();
    MoveTop(*ui_->Label3, kAvrLowByteRowTop + 3);
    // Placed after the new text is set, since the shorter or longer caption decides where it
    // starts. Only the field's x is used, so moving the field down or up afterwards does no harm.
    PlaceBeforeField(*ui_->Label3, *ui_->Edit3);
    ui_->Edit3->move(ui_->Edit3->x(), kAvrLowByteRowTop);
    ui_->Label7->show();
    runOperation([this] {
        if (link_.connected) {
            link::SetCoreMode(link_, chips::ChipFamily::Avr);
        } else {
            report::ReportNotConnected(threadLog_);
        }
    });
}

// Adapts what differs between AVR chips: the names of the two top bits of the high byte, the
// chip's label and the two- or three-byte layout. The boxes are widened after their captions
// change so that a longer name is not cut off.
void TForm1::selectAvrChip(const chips::ChipModel& chip) {
    ui_->CheckBox1->setText(ToQString(chip.highBit7Caption));
    ui_->CheckBox2->setText(ToQString(chip.highBit6Caption));
    WidenToText(*ui_->CheckBox1);
    WidenToText(*ui_->CheckBox2);
    ui_->Label15->setText(ToQString(chip.labelText));
    arrangeConfigTab(chip.hasExtendedConfigByte());
}

// Two bytes (low, high) or three (with the extended byte and its two boxes).
void TForm1::arrangeConfigTab(bool extendedByte) {
    // With the extended byte three rows have to fit, at 8, 30 and 52, a step of 22; without it two
    // rows sit at 14 and 40, a step of 26.
    const int firstRow = extendedByte ? 8 : 14;
    const int secondRow = extendedByte ? 30 : 40;
    for (QCheckBox* box : {ui_->CheckBox1, ui_->CheckBox2, ui_->CheckBox3}) {
        MoveTop(*box, firstRow);
    }
    for (QCheckBox* box : {ui_->CheckBox4, ui_->CheckBox5, ui_->CheckBox6}) {
        MoveTop(*box, secondRow);
    }
    // BOOTRST in the third column of the third row, or the fourth column of the second.
    ui_->CheckBox7->move(extendedByte ? ui_->CheckBox6->x() : 222, extendedByte ? 52 : 40);
    MoveTop(*ui_->Label2, extendedByte ? 37 : 42);
    PlaceBeforeField(*ui_->Label2, *ui_->Edit4);
    PlaceBeforeField(*ui_->Label7, *ui_->Edit8);
    MoveTop(*ui_->Edit4, extendedByte ? 33 : 40);
    for (QWidget* control : {static_cast<QWidget*>(ui_->CheckBox12), static_cast<QWidget*>(ui_->CheckBox13),
                             static_cast<QWidget*>(ui_->Label7), static_cast<QWidget*>(ui_->Edit8)}) {
        // Has the last word on these four controls, which selectAvrFamily has just shown without
        // regard to the chip.
        control->setVisible(extendedByte);
    }
}

} // namespace strizh::app
