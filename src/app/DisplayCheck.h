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

// Whether every platform the toolkit may try is one that needs a display server (xcb, wayland).
[[nodiscard]] bool NeedsDisplayServer(std::string_view platformArgument,
                                      const EnvironmentLookup& environment = SystemEnvironment);

// The one line a window program writes when it has no display to open on: `named` is empty when no
// display was given at all, else what was given ("DISPLAY=:55", "-display :1"), which did not answer.
[[nodiscard]] std::string NoDisplayLine(std::string_view program, std::string_view named);

// What names a display for the toolkit: its -display argument, DISPLAY and WAYLAND_DISPLAY, as
// "NAME=value" joined by ", "; empty when nothing does.
[[nodiscard]] std::string NamedDisplays(std::string_view displayArgument,
                                        const EnvironmentLookup& environment = SystemEnvironment);

} // namespace strizh::app
