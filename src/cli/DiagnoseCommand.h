#pragma once

#include "cli/CliOptions.h"
#include "cli/CliRun.h"
#include "cli/Console.h"
#include "link/UsbApi.h"

#include <ostream>
#include <string>

// strizh-cli --diagnose: why the chip does not answer, as a short ranked report per adapter.
namespace strizh::cli {

struct CliPlan;

// The options --diagnose does not go with (it runs alone); empty when there are none.
[[nodiscard]] std::string DiagnoseConflicts(const CliOptions& options);

// Diagnoses the chip on the adapters of --adapter, or on every adapter on the bus. Exit 0 when the
// chip is fine on every one of them, 3 when none is found or opened, 1 otherwise.
int DiagnoseCommand(const CliPlan& plan, link::UsbApi& usb, std::ostream& out, std::ostream& err,
                    const ConsoleSettings& settings, const SteadyNow& now, const CliEnvironment& environment);

} // namespace strizh::cli
