#pragma once

#include "app/StandardGestures.h"

namespace strizh::app {

// Turns one mouse or touch stroke (from press to release) into a standard gesture id.
// The direction is that of the whole stroke from its first to its last point, in eight
// sectors of 45 degrees, so a straight diagonal and an "L" (down, then left) both count as
// sgiDownLeft. A stroke shorter than the minimum distance is a click, not a gesture.
class StrokeRecogniser {
  public:
    explicit StrokeRecogniser(int minimumDistance = 30) : minimumDistance_(minimumDistance) {}

    void begin(int x, int y);
    // The gesture of the stroke begun last, or sgiNoGesture; ends the stroke.
    [[nodiscard]] int finish(int x, int y);
    [[nodiscard]] bool active() const { return active_; }

    // The gesture of a stroke from (0, 0) by (dx, dy), screen coordinates (y grows downwards).
    [[nodiscard]] static int Classify(int dx, int dy, int minimumDistance);

  private:
    int minimumDistance_;
    bool active_ = false;
    int startX_ = 0;
    int startY_ = 0;
};

} // namespace strizh::app
