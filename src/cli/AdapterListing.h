#pragma once

#include "cli/CliPlan.h"
#include "cli/Console.h"
#include "link/UsbApi.h"

// --list-adapters: every adapter on the buses with its position and identity, and with a chip,
// whether a chip of that family in its socket answers programming enable.
namespace strizh::cli {

// Returns the exit code: 0 when at least one adapter is listed, 3 when there is none.
int ListAdaptersCommand(const CliPlan& plan, link::UsbApi& usb, Console& console);

} // namespace strizh::cli
