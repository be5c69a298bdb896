#pragma once

#include <string>

namespace strizh::line {

// The system user this process runs as: who started a run, released a job or began a new lot.
[[nodiscard]] std::string SystemUserName();

} // namespace strizh::line
