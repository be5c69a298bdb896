#pragma once

#include "app/ImageWindow.h"

#include <memory>

namespace Ui {
class TForm3;
}

namespace strizh::app {

// The EEPROM image window (unit Hex2).
class TForm3 final : public ImageWindow {
    Q_OBJECT
  public:
    TForm3(images::MemoryImage& image, QWidget& mainWindow);
    ~TForm3() override;

  private:
    std::unique_ptr<Ui::TForm3> ui_;
};

} // namespace strizh::app
