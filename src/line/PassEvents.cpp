/*
 * Wraps a pass's output and progress sink, forwarding calls to them and telling LineEvents about
 * begun actions and percent changes.
 */
#include "line/PassEvents.h"

#include <algorithm>

namespace strizh::line {

PassOutput::PassOutput(LineOutput& inner, LineEvents& events) : inner_(inner), events_(events) {
    if (inner.chipTime()) {
        // The clock function holds inner by reference, so inner must outlive it.
        setChipClock([&inner] { return inner.chipTime().value_or(std::chrono::microseconds(0)); });
    }
}

void PassOutput::beginAction(std::string_view name, JsonLine details) {
    events_.actionStarted(std::string(name));
    inner_.beginAction(name, std::move(details));
}

void PassProgress::setRange(int minimum, int maximum) {
    inner_.setRange(minimum, maximum);
    minimum_ = minimum;
    maximum_ = maximum;
    // No real percent equals -1, so the first position in a new range is told even at 0.
    percent_ = -1;
}

void PassProgress::setPosition(int position) {
    inner_.setPosition(position);
    if (maximum_ <= minimum_) {
        return;
    }
    // Widened so that done * 100 cannot overflow an int.
    const long long done = std::clamp(position, minimum_, maximum_) - minimum_;
    const int percent = static_cast<int>(done * 100 / (maximum_ - minimum_));
    if (percent != percent_) {
        percent_ = percent;
        events_.actionProgress(percent);
    }
}

} // namespace strizh::line
