#pragma once

#include "link/UsbApi.h"

namespace strizh::app {

// Builds the main window on the given USB interface, then the two image windows, and runs
// the event loop until the main window closes. Always returns the exit code 0.
int RunProgram(link::UsbApi& usb);

} // namespace strizh::app
