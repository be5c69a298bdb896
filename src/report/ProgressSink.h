#pragma once

namespace strizh::report {

// A progress bar of a memory tab: the engine sets its range and position.
class ProgressSink {
public:
    virtual ~ProgressSink() = default;
    virtual void setRange(int minimum, int maximum) = 0;
    virtual void setPosition(int position) = 0;
};

// For operations that have a progress bar in the window but none in the caller.
class NoProgress final : public ProgressSink {
public:
    void setRange(int, int) override {}
    void setPosition(int) override {}
};

} // namespace strizh::report
