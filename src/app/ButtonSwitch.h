#pragma once

#include "app/UiThread.h"
#include "operations/OperationResult.h"

#include <QWidget>

namespace strizh::app {

// Lets an operation disable and enable again the button that started it, from any thread.
class ButtonSwitch final : public operations::ButtonState {
  public:
    explicit ButtonSwitch(QWidget& button) : button_(button) {}
    void setEnabled(bool enabled) override {
        OnUiThread(button_, [&button = button_, enabled] { button.setEnabled(enabled); });
    }

  private:
    QWidget& button_;
};

} // namespace strizh::app
