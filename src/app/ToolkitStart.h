#pragma once

#include "app/WindowCommandLine.h"

#include <QApplication>

#include <memory>
#include <string_view>

namespace strizh::app {

// Starts the toolkit of a window program. A display that is named (DISPLAY, WAYLAND_DISPLAY,
// -display) but does not answer would make the toolkit print English lines and abort: instead the
// program writes its one line (NoDisplayLine) and ends with exit code 1. Whatever else the toolkit
// says while it starts is passed on unchanged once it has started. A platform that needs no display
// server (QT_QPA_PLATFORM=offscreen, ...) is started exactly as the toolkit would.
[[nodiscard]] std::unique_ptr<QApplication> StartToolkit(int& argc, char** argv, std::string_view program,
                                                         const CommandLineRequest& request);

} // namespace strizh::app
