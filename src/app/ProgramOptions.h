#pragma once

#include "app/WindowCommandLine.h"

#include <string>
#include <vector>

namespace strizh::app {

// The options of the window, strizh: `--adapter ID` (or `--adapter=ID`) chooses the adapter the
// window uses by the identity strizh-cli --list-adapters shows. Without it the window takes the
// first adapter found. Besides, -h/--help and --version.
struct ProgramOptions : CommandLineRequest {
    std::string adapter; // empty: the first adapter found
};

// `arguments` without the program's name; the toolkit's own options are left for it.
[[nodiscard]] ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);

// What strizh --help prints.
[[nodiscard]] std::string ProgramHelpText();

// The check both programs make of the adapter's identity.
[[nodiscard]] std::optional<std::string> AdapterIdentityError(const std::string& identity);

} // namespace strizh::app
