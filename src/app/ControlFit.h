#pragma once

class QWidget;

namespace strizh::app {

// Widens a control placed at fixed coordinates to the width its text needs in its own font,
// keeping its left edge; a control already wide enough keeps its width.
void WidenToText(QWidget& control);

} // namespace strizh::app
