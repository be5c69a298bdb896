#pragma once

#include <string>
#include <vector>

namespace strizh::app {

// The one option of the program: `--adapter ID` (or `--adapter=ID`) chooses the adapter the window
// uses by the identity strizh-cli --list-adapters shows. Without it the window takes the first
// adapter found.
struct ProgramOptions {
    std::string adapter; // empty: the first adapter found
    std::string error;   // empty when the arguments were understood
};

// `arguments` without the program's name, and without the toolkit's own options.
[[nodiscard]] ProgramOptions ParseProgramOptions(const std::vector<std::string>& arguments);

} // namespace strizh::app
