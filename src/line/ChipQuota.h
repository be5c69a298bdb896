#pragma once

#include <mutex>
#include <optional>

namespace strizh::line {

// --count over every adapter of a run: each chip takes one place before it starts.
class ChipQuota {
  public:
    explicit ChipQuota(std::optional<long> count) : count_(count) {}

    // False once every place is taken: the chip must not start.
    bool take() {
        const std::lock_guard lock(mutex_);
        if (count_ && taken_ >= *count_) {
            return false;
        }
        ++taken_;
        return true;
    }

    // A place taken for a chip that did not start after all.
    void giveBack() {
        const std::lock_guard lock(mutex_);
        --taken_;
    }

    [[nodiscard]] bool exhausted() const {
        const std::lock_guard lock(mutex_);
        return count_ && taken_ >= *count_;
    }

  private:
    mutable std::mutex mutex_;
    const std::optional<long> count_;
    long taken_ = 0;
};

} // namespace strizh::line
