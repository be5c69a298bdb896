#pragma once

#include "app/WindowCommandLine.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>

// The production window's own options, which strizh and strizh-demo both take beside --job.
namespace strizh::app {

// What the operator's window does besides running the job.
struct StationWindowChoices {
    bool newLot = false;     // --new-lot: the job's lot starts again (the station decides what that takes)
    bool quiet = false;      // --quiet: no tone for a good or a bad chip
    bool fullScreen = false; // --full-screen: the window fills the screen; F11 toggles it
};

template <typename Options> constexpr OptionRule<Options> NewLotRule() {
    return {"new-lot", "", "с --job: начать новую партию задания", "",
            [](Options& options, const std::string&) -> std::optional<std::string> {
                options.station.newLot = true;
                return std::nullopt;
            }};
}
template <typename Options> constexpr OptionRule<Options> QuietRule() {
    return {"quiet", "", "с --job: без звука годной и бракованной\nмикросхемы", "",
            [](Options& options, const std::string&) -> std::optional<std::string> {
                options.station.quiet = true;
                return std::nullopt;
            }};
}
template <typename Options> constexpr OptionRule<Options> FullScreenRule() {
    return {"full-screen", "", "с --job: окно производства во весь экран\n(F11 переключает)", "",
            [](Options& options, const std::string&) -> std::optional<std::string> {
                options.station.fullScreen = true;
                return std::nullopt;
            }};
}

// The first of these options given without --job, as an error line.
template <typename Options> std::optional<std::string> StationOptionWithoutJob(const Options& options) {
    using namespace std::string_view_literals;
    constexpr std::array kNames = {"new-lot"sv, "quiet"sv, "full-screen"sv};
    if (!options.job.empty()) {
        return std::nullopt;
    }
    for (const std::string& name : options.givenOptions) {
        if (std::find(kNames.begin(), kNames.end(), name) != kNames.end()) {
            return "--" + name + " действует только с --job: это параметр окна производства";
        }
    }
    return std::nullopt;
}

} // namespace strizh::app
