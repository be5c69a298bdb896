/*
 * Remembers where a stroke began and, when it ends, classifies the straight line between its two
 * ends; points in between are never seen.
 */
#include "app/StrokeRecogniser.h"

#include <array>
#include <cmath>
#include <numbers>

namespace strizh::app {

void StrokeRecogniser::begin(int x, int y) {
    active_ = true;
    startX_ = x;
    startY_ = y;
}

int StrokeRecogniser::finish(int x, int y) {
    // A release without a begin, or a second finish, gives no gesture.
    if (!active_) {
        return sgiNoGesture;
    }
    active_ = false;
    return Classify(x - startX_, y - startY_, minimumDistance_);
}

int StrokeRecogniser::Classify(int dx, int dy, int minimumDistance) {
    if (std::hypot(dx, dy) < minimumDistance) {
        return sgiNoGesture;
    }
    // Sector 0 is "right", counting clockwise on the screen: right, down-right, down, ...
    static constexpr std::array<int, 8> kBySector = {
        sgiRight, sgiDownRight, sgiDown, sgiDownLeft, sgiLeft, sgiUpLeft, sgiUp, sgiUpRight,
    };
    const double degrees =
        std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / std::numbers::pi;
    // Adding 22.5 centres each sector on its direction, and 360 keeps the sum positive, as atan2
    // goes down to -180. Straight up is -90: 292.5 / 45 floors to 6, sgiUp. Straight right gives
    // 8, which the remainder wraps to 0.
    const int sector = static_cast<int>(std::floor((degrees + 360.0 + 22.5) / 45.0)) % 8;
    return kBySector[static_cast<std::size_t>(sector)];
}

} // namespace strizh::app
