/*
 * Forwards log calls through OnUiThread without waiting for them.
 */
#include "app/UiThreadLog.h"

#include "app/UiThread.h"

#include <string>

namespace strizh::app {

void UiThreadLog::clear() {
    OnUiThread(context_, [this] { log_.clear(); });
}

void UiThreadLog::append(std::string_view line) {
    // The view is copied because its text may be gone when the call runs.
    OnUiThread(context_, [this, text = std::string(line)] { log_.append(text); });
}

void UiThreadLog::setColour(report::LogColour colour) {
    OnUiThread(context_, [this, colour] { log_.setColour(colour); });
}

} // namespace strizh::app
