#pragma once

#include "app/BarProgress.h"
#include "app/ImageList.h"
#include "app/InputGate.h"
#include "app/MemoLog.h"
#include "app/OperationRunner.h"
#include "app/OperatorDialogs.h"
#include "app/StrokeRecogniser.h"
#include "app/UiThreadLog.h"
#include "chips/ChipModel.h"
#include "chips/ConfigEditor.h"
#include "chips/LockEditor.h"
#include "images/MemoryImage.h"
#include "link/AdapterLink.h"
#include "report/Prompt.h"

#include <QWidget>

#include <functional>
#include <memory>

namespace Ui {
class TForm1;
}
class QLineEdit;

namespace strizh::app {

class ImageWindow;

// Shows an engine prompt in the window's error box, on the user-interface thread; an
// operation running on a worker waits until the box is closed.
class DialogPrompt final : public report::Prompt {
  public:
    DialogPrompt(OperatorDialogs& dialogs, QObject& uiContext) : dialogs_(dialogs), context_(uiContext) {}
    void showError(std::string_view text) override;

  private:
    OperatorDialogs& dialogs_;
    QObject& context_;
};

// The main window (unit USB_LPT). It binds every control to its handler and each handler to
// the engine; it holds no protocol or file logic of its own. Its construction builds the
// initial state and makes the start-up connection; its destruction closes the link.
class TForm1 : public QWidget {
    Q_OBJECT
  public:
    // `dialogs` replaces the message boxes and file dialogs (tests); null uses Qt's own. `adapter`
    // is the identity of the adapter every connection attempt opens; empty: the first one found.
    explicit TForm1(link::UsbApi& usb, OperatorDialogs* dialogs = nullptr, QWidget* parent = nullptr,
                    const std::string& adapter = {});
    ~TForm1() override;

    // The two image windows, created after the main window.
    void setImageWindows(ImageWindow* flashWindow, ImageWindow* eepromWindow);

    // The two program-wide memory images, shown by the image windows.
    [[nodiscard]] images::MemoryImage& flashImage() { return flashImage_; }
    [[nodiscard]] images::MemoryImage& eepromImage() { return eepromImage_; }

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
    void Label5Click();
    void ComboBox7Change();
    void ComboBox8Change();
    void ComboBox9Change();
    void SpeedButton1Click();
    void SpeedButton2Click();
    // Flash tab.
    void Button1Click();
    void Button2Click();
    void Button19Click();
    void Button3Click();
    void Button4Click();
    void Button5Click();
    void Button6Click();
    // EEPROM tab.
    void Button7Click();
    void Button8Click();
    void Button18Click();
    void Button9Click();
    void Button10Click();
    void Button11Click();
    // Configuration tab.
    void CheckBox1Click();
    void CheckBox5Click();
    void CheckBox12Click();
    void ComboBox3Change();
    void Edit3KeyUp();
    void Edit4KeyUp();
    void Edit8KeyUp();
    void Label3Click();
    void Label2Click();
    void Label7Click();
    void Button12Click();
    void Button13Click();
    void Button14Click();
    // Protection tab.
    void ComboBox4Change();
    void CheckBox8Click();
    void Button15Click();
    void Button16Click();
    void Button17Click();

  protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void buildInitialState();
    // Input that reaches the main window before its controls: a press raises the window, Enter
    // presses the focused button. True when the event is taken.
    bool filterWindowInput(QEvent* event);
    void bindControls();
    // Runs a handler to its end; an error escaping it goes to the error box.
    void runHandler(const std::function<void()>& handler);
    template <typename Sender, typename Signal>
    void bind(Sender* sender, Signal signal, void (TForm1::*handler)());

    // Runs the engine call on the worker while the window keeps painting and drops input.
    void runOperation(const std::function<void()>& call);
    // Runs the call on copies of the two images, which the image windows keep showing
    // meanwhile, and stores the copies back once it has returned.
    using ImagesCall = std::function<void(images::MemoryImage& flash, images::MemoryImage& eeprom)>;
    void runOnImages(const ImagesCall& call);
    // A press or release dropped during an operation: a close stroke still closes the window.
    void watchDroppedMouse(QWidget& receiver, const QMouseEvent& event);
    void setGlyph(int picture);
    // After an operation or a file changed an image: the windows and file-name fields show it.
    void showImages();
    void showImageWindow(ImageWindow* window);
    void markTyped(chips::ConfigFieldId field);
    void applyTyped(chips::ConfigFieldId field);
    // Before a write or compare: every field of the chip that still carries its typed mark is
    // applied, as a click on its caption would; false when one was refused.
    bool applyTypedFields();
    void recompute(chips::ConfigFieldId field);
    void arrangeConfigTab(bool extendedByte);
    void selectMcs51Family(const chips::ChipModel& chip);
    void selectAvrFamily();
    void selectAvrChip(const chips::ChipModel& chip);

    std::unique_ptr<Ui::TForm1> ui_;
    images::MemoryImage flashImage_;
    images::MemoryImage eepromImage_;
    chips::ConfigEditorState config_;
    chips::LockEditorState lock_;
    std::unique_ptr<OperatorDialogs> ownDialogs_;
    OperatorDialogs& dialogs_;
    DialogPrompt prompt_;
    MemoLog log_;
    UiThreadLog threadLog_;
    link::AdapterLink link_;
    ImageList imageList_;
    int glyphPicture_ = -1;
    InputGate gate_;
    OperationRunner runner_;
    BarProgress flashProgress_;
    BarProgress eepromProgress_;
    StrokeRecogniser windowStroke_;
    StrokeRecogniser logStroke_;
    StrokeRecogniser droppedStroke_;
    ImageWindow* flashWindow_ = nullptr;
    ImageWindow* eepromWindow_ = nullptr;
    int handlerDepth_ = 0;
    bool closePending_ = false;
    bool windowWatched_ = false;
};

} // namespace strizh::app
