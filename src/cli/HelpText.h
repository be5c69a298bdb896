#pragma once

#include <string_view>

namespace strizh::cli {

// What --help prints: every option with an example.
[[nodiscard]] std::string_view HelpText();

} // namespace strizh::cli
