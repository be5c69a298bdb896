#pragma once

#include "operations/OperationResult.h"

#include <QWidget>

namespace strizh::app {

// Lets an operation disable and enable again the button that started it.
class ButtonSwitch final : public operations::ButtonState {
  public:
    explicit ButtonSwitch(QWidget& button) : button_(button) {}
    void setEnabled(bool enabled) override { button_.setEnabled(enabled); }

  private:
    QWidget& button_;
};

} // namespace strizh::app
