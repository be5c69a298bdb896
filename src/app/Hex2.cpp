/*
 * Runs setupUi first because the grid passed to ImageWindow exists only after it.
 */
#include "app/Hex2.h"

#include "ui_Hex2.h"

namespace strizh::app {

TForm3::TForm3(images::MemoryImage& image, QWidget& mainWindow)
    : ImageWindow(image, mainWindow), ui_(std::make_unique<Ui::TForm3>()) {
    ui_->setupUi(this);
    attachGrid(*ui_->StringGrid1);
}

TForm3::~TForm3() = default;

} // namespace strizh::app
