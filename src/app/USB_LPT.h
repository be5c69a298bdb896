#pragma once

#include "app/BarProgress.h"
#include "app/ImageList.h"
#include "app/MemoLog.h"
#include "app/OperatorDialogs.h"
#include "app/PaintPacer.h"
#include "app/StrokeRecogniser.h"
#include "chips/ChipModel.h"
#include "link/AdapterLink.h"
#include "report/Prompt.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TForm1;
}

namespace strizh::app {

// Shows an engine prompt in the window's error box.
class DialogPrompt final : public report::Prompt {
  public:
    explicit DialogPrompt(OperatorDialogs& dialogs) : dialogs_(dialogs) {}
    void showError(std::string_view text) override;

  private:
    OperatorDialogs& dialogs_;
};

// The main window (unit USB_LPT). It binds every control to its handler and each handler to
// the engine; it holds no protocol or file logic of its own. Its construction builds the
// initial state and makes the start-up connection; its destruction closes the link.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // `dialogs` replaces the message boxes and file dialogs (tests); null uses Qt's own.
    explicit TForm1(link::UsbApi& usb, OperatorDialogs* dialogs = nullptr, QWidget* parent = nullptr);
    ~TForm1() override;

    // The two image windows, created after the main window.
    void setImageWindows(QWidget* flashWindow, QWidget* eepromWindow);

    [[nodiscard]] link::AdapterLink& adapterLink() { return link_; }
    [[nodiscard]] const MemoLog& operatorLog() const { return log_; }
    [[nodiscard]] const ImageList& imageList() const { return imageList_; }
    // The picture of ImageList1 shown on the connect button.
    [[nodiscard]] int glyphPicture() const { return glyphPicture_; }
    // The catalogue record of the chip list's current entry, read afresh by every operation.
    [[nodiscard]] const chips::ChipModel& selectedChip() const;

    // Makes the given chip list entry current and reconfigures the tabs and the adapter.
    void selectChip(int position);
    void ResetView();

    // Handlers, named after their controls.
    void FormGesture(int gestureId);
    void PageControl1Change();
    void Label8Click();
    void Label12Click();
    void Label13Click();
    void Label27Click();
    void CheckBox8Click();
    void ComboBox7Change();
    void ComboBox8Change();
    void ComboBox9Change();
    void SpeedButton1Click();
    void SpeedButton2Click();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    void buildInitialState();
    void bindControls();
    // Runs a handler to its end; an error escaping it goes to the error box.
    void runHandler(const std::function<void()>& handler);
    template <typename Sender, typename Signal>
    void bind(Sender* sender, Signal signal, void (TForm1::*handler)());

    void setGlyph(int picture);
    void arrangeConfigTab(bool extendedByte);
    void selectMcs51Family(const chips::ChipModel& chip);
    void selectAvrFamily();
    void selectAvrChip(const chips::ChipModel& chip);

    std::unique_ptr<Ui::TForm1> ui_;
    std::unique_ptr<OperatorDialogs> ownDialogs_;
    OperatorDialogs& dialogs_;
    DialogPrompt prompt_;
    MemoLog log_;
    link::AdapterLink link_;
    ImageList imageList_;
    int glyphPicture_ = -1;
    PaintPacer pacer_;
    BarProgress flashProgress_;
    BarProgress eepromProgress_;
    StrokeRecogniser windowStroke_;
    StrokeRecogniser logStroke_;
    QWidget* flashWindow_ = nullptr;
    QWidget* eepromWindow_ = nullptr;
    int handlerDepth_ = 0;
    bool closePending_ = false;
};

} // namespace strizh::app
