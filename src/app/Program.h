#pragma once

#include "link/UsbApi.h"

#include <string>

namespace strizh::app {

// Builds the main window on the given USB interface, then the two image windows, and runs
// the event loop until the main window closes. Always returns the exit code 0. `adapter`: the
// identity of the adapter the window uses; empty: the first adapter found.
int RunProgram(link::UsbApi& usb, const std::string& adapter = {});

} // namespace strizh::app
