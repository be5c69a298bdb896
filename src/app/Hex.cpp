/*
 * Builds the generated layout, then hands its grid to ImageWindow; the destructor sits where
 * Ui::TForm2 is complete.
 */
#include "app/Hex.h"

#include "ui_Hex.h"

namespace strizh::app {

TForm2::TForm2(images::MemoryImage& image, QWidget& mainWindow)
    : ImageWindow(image, mainWindow), ui_(std::make_unique<Ui::TForm2>()) {
    ui_->setupUi(this);
    attachGrid(*ui_->StringGrid1);
}

TForm2::~TForm2() = default;

} // namespace strizh::app
