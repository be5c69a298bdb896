#pragma once

#include <optional>
#include <string_view>

namespace strizh::app {

// Ids of the standard gestures. The stroke recogniser delivers the six the window acts on;
// the other named ids exist so that a gesture with a name but no action can be told apart
// from an id that has no name at all.
enum StandardGestureId : int {
    sgiNoGesture = 0,
    sgiLeft = 1,
    sgiRight = 2,
    sgiUp = 3,
    sgiDown = 4,
    sgiUpLeft = 5,
    sgiUpRight = 6,
    sgiDownLeft = 7,
    sgiDownRight = 8,
};

// The standard name of a gesture id ("sgiLeft", ...), or none for an id without a name.
std::optional<std::string_view> StandardGestureName(int id);

} // namespace strizh::app
