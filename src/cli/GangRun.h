#pragma once

#include "cli/CliPlan.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "cli/InputImages.h"
#include "cli/Production.h"
#include "link/UsbApi.h"

// A gang run: the same actions on every chosen adapter at once, one thread per adapter. The buses
// are scanned once, before any thread starts; an adapter that drops out stays out until the end.
namespace strizh::cli {

// `console` carries the run's own lines (before the threads start and after they end). Returns the
// exit code: 3 when no chosen adapter could be used, 1 when a chip failed or an adapter dropped out
// (or could not be used), 0 otherwise.
int RunGang(const CliPlan& plan, const InputImages& inputs, const RunShared& shared, link::UsbApi& usb,
            Console& console, const CliEnvironment& environment);

} // namespace strizh::cli
