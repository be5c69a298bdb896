#pragma once

#include "cli/CliPlan.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "line/GangRun.h"
#include "line/InputImages.h"
#include "line/Production.h"
#include "link/UsbApi.h"

// A gang run on the console: one console per adapter, their lines interleaved whole onto the
// streams, and the run's summary at the end.
namespace strizh::cli {

// `console` carries the run's own lines (before the threads start and after they end). Returns the
// exit code: 3 when no chosen adapter could be used, 1 when a chip failed or an adapter dropped out
// (or could not be used), 0 otherwise.
int RunGang(const CliPlan& plan, const line::InputImages& inputs, const line::OpenRecords& openRecords,
            link::UsbApi& usb, Console& console, const CliEnvironment& environment);

} // namespace strizh::cli
