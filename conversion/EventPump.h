#pragma once
// Lets the window's pending events run while a long copy works, often enough to keep it painted and
// answering, but not so often that event processing costs more than the copy itself.

#include <chrono>

#include "conversion/RunObserver.h"

namespace conversion {

class EventPump {
public:
    explicit EventPump(RunObserver& observer,
                       std::chrono::milliseconds interval = std::chrono::milliseconds(8))
        : observer_(observer), interval_(interval) {}

    // Whether the interval has passed since events last ran.
    bool due() const { return Clock::now() - last_ >= interval_; }

    void runNow() {
        observer_.keepResponsive();
        last_ = Clock::now();
    }

private:
    using Clock = std::chrono::steady_clock;
    RunObserver& observer_;
    std::chrono::milliseconds interval_;
    Clock::time_point last_{};
};

}  // namespace conversion
