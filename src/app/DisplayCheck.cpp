/*
 * Works out whether a window program has a display to open on, and words the message for when it
 * has none. DisplayMissing first asks NeedsDisplayServer about the platforms and, only if that
 * holds, asks NamedDisplays whether a display is named at all. Both read variables through the
 * lookup they are given, which is the process environment by default, so a caller can supply its
 * own values.
 */
#include "app/DisplayCheck.h"

#include <cstdlib>
#include <string>

namespace strizh::app {

std::string SystemEnvironment(std::string_view name) {
    // getenv needs a terminated string, which a string_view does not promise, hence the copy.
    const char* value = std::getenv(std::string(name).c_str());
    return value == nullptr ? std::string() : std::string(value);
}

bool DisplayMissing(std::string_view platformArgument, std::string_view displayArgument,
                    const EnvironmentLookup& environment) {
    return NeedsDisplayServer(platformArgument, environment) && NamedDisplays(displayArgument, environment).empty();
}

std::string NamedDisplays(std::string_view displayArgument, const EnvironmentLookup& environment) {
    std::string named;
    const auto add = [&named](std::string_view name, const std::string& value) {
        if (!value.empty()) {
            // With the argument ":1" and DISPLAY=":0" the result is "-display :1, DISPLAY=:0"; an
            // empty value adds neither name nor separator.
            named += (named.empty() ? "" : ", ") + std::string(name) + value;
        }
    };
    add("-display ", std::string(displayArgument));
    add("DISPLAY=", environment("DISPLAY"));
    add("WAYLAND_DISPLAY=", environment("WAYLAND_DISPLAY"));
    return named;
}

std::string NoDisplayLine(std::string_view program, std::string_view named) {
    const std::string reason = named.empty() ? std::string("не заданы DISPLAY и WAYLAND_DISPLAY")
                                             : "заданный дисплей не отвечает (" + std::string(named) + ")";
    return std::string(program) + ": нет графического дисплея: " + reason +
           ", окну негде открыться (без окна работает strizh-cli)\n";
}

bool NeedsDisplayServer(std::string_view platformArgument, const EnvironmentLookup& environment) {
    std::string platforms(platformArgument);
    if (platforms.empty()) {
        platforms = environment("QT_QPA_PLATFORM");
    }
    if (platforms.empty()) {
        platforms = "xcb";
    }
    // "offscreen:configfile=..." names the platform before the colon.
    std::string_view rest = platforms;
    // One foreign entry settles it: "wayland;offscreen" passes wayland, then returns false at
    // offscreen. Empty entries are skipped, so ";" alone still counts as needing a display.
    while (!rest.empty()) {
        const std::size_t end = rest.find(';');
        const std::string_view entry = rest.substr(0, end);
        const std::string_view name = entry.substr(0, entry.find(':'));
        if (!name.empty() && name != "xcb" && !name.starts_with("wayland")) {
            return false;
        }
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    }
    return true;
}

} // namespace strizh::app
