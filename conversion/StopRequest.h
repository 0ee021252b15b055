#pragma once
// Asking a run to stop. The request is one atomic flag, so that any thread and a signal handler may
// set it; the run looks at it between batches and before each table, and the server's current
// statements are interrupted meanwhile (ServerMonitor), so that a long delete, a lock wait or a
// slow read ends too.

#include <atomic>
#include <functional>
#include <stdexcept>

#include "conversion/RunResult.h"

namespace conversion {

class StopRequest {
public:
    // follows: another request this one is asked by too (a run's lanes stop when the operator
    // stops the run, and also when one lane fails); null: none.
    explicit StopRequest(const StopRequest* follows = nullptr) noexcept : follows_(follows) {}

    void request() noexcept { requested_.store(true, std::memory_order_relaxed); }  // async-signal-safe
    bool requested() const noexcept {
        return requested_.load(std::memory_order_relaxed) || (follows_ && follows_->requested());
    }

private:
    static_assert(std::atomic<bool>::is_always_lock_free, "a signal handler sets the flag");
    std::atomic<bool> requested_{false};
    const StopRequest* follows_;
};

// How a stopped run ends: what() is "Conversão interrompida.".
class RunStopped : public std::runtime_error {
public:
    RunStopped();
};

// At the run's periodic points: throws RunStopped once a stop was asked (stop may be null: never).
void stopIfRequested(const StopRequest* stop);

// Runs `run`. A failure once a stop was asked (a periodic point, or a statement the stop
// interrupted on the server) leaves as RunStopped, the table in work marked interrupted.
void runStoppable(const StopRequest& stop, RunResult& result, const std::function<void()>& run);

}  // namespace conversion
