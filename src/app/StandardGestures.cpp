/*
 * Looks a gesture id up in a name table whose order must match the enum from sgiLeft to
 * sgiDownRight.
 */
#include "app/StandardGestures.h"

#include <array>

namespace strizh::app {

std::optional<std::string_view> StandardGestureName(int id) {
    static constexpr std::array<std::string_view, 8> kNames = {
        "sgiLeft", "sgiRight", "sgiUp", "sgiDown", "sgiUpLeft", "sgiUpRight", "sgiDownLeft", "sgiDownRight",
    };
    if (id < sgiLeft || id > sgiDownRight) {
        return std::nullopt;
    }
    // Ids start at 1: sgiLeft reads entry 0.
    return kNames[static_cast<std::size_t>(id - sgiLeft)];
}

} // namespace strizh::app
