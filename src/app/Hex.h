#pragma once

#include "app/ImageWindow.h"

#include <memory>

namespace Ui {
class TForm2;
}

namespace strizh::app {

// The Flash image window (unit Hex).
class TForm2 final : public ImageWindow {
    Q_OBJECT
  public:
    TForm2(images::MemoryImage& image, QWidget& mainWindow);
    ~TForm2() override;

  private:
    std::unique_ptr<Ui::TForm2> ui_;
};

} // namespace strizh::app
