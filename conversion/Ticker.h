#pragma once
// The run's beat while a long copy works: often enough that the counter, a long step's seconds and
// a stop request are seen soon, but not so often that they cost more than the copy itself. Each
// beat lets the observer tick.

#include <chrono>

#include "conversion/RunObserver.h"

namespace conversion {

class Ticker {
public:
    explicit Ticker(RunObserver& observer, std::chrono::milliseconds interval = std::chrono::milliseconds(8))
        : observer_(&observer), interval_(interval) {}

    void tellThrough(RunObserver& observer) { observer_ = &observer; }

    // Whether the interval has passed since the last beat.
    bool due() const { return Clock::now() - last_ >= interval_; }

    void tickNow() {
        observer_->tick();
        last_ = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;
    RunObserver* observer_;
    std::chrono::milliseconds interval_;
    Clock::time_point last_{};
};

}  // namespace conversion
