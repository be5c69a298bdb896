#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace strizh::app {

// An environment variable's value, or empty when it is not set.
using EnvironmentLookup = std::function<std::string(std::string_view name)>;
[[nodiscard]] std::string SystemEnvironment(std::string_view name);

// Whether the toolkit, started now, would find no display and abort: every platform it may try
// (-platform, else QT_QPA_PLATFORM, else xcb; a list is split at ";") is xcb or wayland, and
// neither DISPLAY, WAYLAND_DISPLAY nor the toolkit's -display names a display. A platform that
// needs no display server (offscreen, vnc, eglfs, ...) is left to the toolkit.
[[nodiscard]] bool DisplayMissing(std::string_view platformArgument, std::string_view displayArgument,
                                  const EnvironmentLookup& environment = SystemEnvironment);

} // namespace strizh::app
