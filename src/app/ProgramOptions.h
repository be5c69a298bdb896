#pragma once

#include "app/StationWindowOptions.h"
#include "app/WindowCommandLine.h"

#include <string>
#include <vector>

namespace strizh::app {

// The options of the window, strizh: `--adapter ID` (or `--adapter=ID`) chooses the adapter the
// window uses by the identity strizh-cli --list-adapters shows. Without it the window takes the
// first adapter found. `--job FILE` opens the production window for that job instead, on the
// adapters of every --adapter given (without one, on every adapter found), and --new-lot, --quiet
// and --full-screen go with it. Besides, -h/--help and --version.
struct ProgramOptions : CommandLineRequest {
    std::string adapter;               // the programmer's window's; empty: the first adapter found
    std::string job;                   // empty: the programmer's window
    std::vector<std::string> adapters; // every --adapter, in order: the production window's
    StationWindowChoices station;      // --new-lot, --quiet, --full-screen: only with --job
};

// `arguments` without the program's name; the toolkit's own options are left for it.
[[nodiscard]] ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);

// What strizh --help prints.
[[nodiscard]] std::string ProgramHelpText();

// The checks both programs make of the adapter's identity and of the job file's name.
[[nodiscard]] std::optional<std::string> AdapterIdentityError(const std::string& identity);
[[nodiscard]] std::optional<std::string> JobFileError(const std::string& file);

} // namespace strizh::app
