#pragma once

#include <algorithm>
#include <mutex>

namespace strizh::line {

// A job's lot over every adapter of a run: its size in good chips, the good chips so far (of every
// station with a database) and the chips in work. A chip starts only while the good ones and those
// in work leave room in the lot, so that a gang near the end starts no more than the lot needs; a
// failed chip gives its place back.
class LotCount {
  public:
    LotCount(long size, long good) : size_(size), good_(good) {}

    // False once the lot is full, or would be if every chip in work passed: the chip must not start.
    bool take() {
        const std::lock_guard lock(mutex_);
        if (good_ + inWork_ >= size_) {
            return false;
        }
        ++inWork_;
        return true;
    }

    // A place taken for a chip that did not start after all.
    void giveBack() {
        const std::lock_guard lock(mutex_);
        --inWork_;
    }

    // A chip that took a place has ended. Returns the good chips of the lot with it.
    long finished(bool passed) {
        const std::lock_guard lock(mutex_);
        --inWork_;
        good_ += passed ? 1 : 0;
        return good_;
    }

    // What the database counts now, other stations' chips included. This station's chips are
    // counted here before they are written there (and while they wait in the spool), so the larger
    // of the two stands.
    void counted(long good) {
        const std::lock_guard lock(mutex_);
        good_ = std::max(good_, good);
    }

    [[nodiscard]] long good() const {
        const std::lock_guard lock(mutex_);
        return good_;
    }
    [[nodiscard]] long size() const { return size_; }
    [[nodiscard]] bool complete() const {
        const std::lock_guard lock(mutex_);
        return good_ >= size_;
    }
    // No more chips may start: the lot is full with the chips in work.
    [[nodiscard]] bool full() const {
        const std::lock_guard lock(mutex_);
        return good_ + inWork_ >= size_;
    }

  private:
    mutable std::mutex mutex_;
    const long size_;
    long good_;
    long inWork_ = 0;
};

} // namespace strizh::line
