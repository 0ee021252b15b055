/*
 * Calls made on the run's thread become closures queued under one mutex, and the watching thread
 * runs them in deliver(). Row counts and in-work views are kept only as their latest value. They
 * are slipped into the queue just before the next call or delivery, so they keep their place in
 * the order. deleteBeforeCopy() is the one call that blocks. It waits on its own condition until
 * the watcher answers or abandons.
 */
#include "conversion/RunRelay.h"

#include <utility>

#include "conversion/StopRequest.h"

namespace conversion {

void RunRelay::logLine(const std::string& line) {
    post([line](RunObserver& o) { o.logLine(line); });
}

void RunRelay::appendToLastLine(const std::string& text) {
    post([text](RunObserver& o) { o.appendToLastLine(text); });
}

void RunRelay::progress(const std::string& table, long long done, long long total) {
    std::lock_guard lock(mutex_);
    if (abandoned_) return;
    progress_ = Progress{table, done, total};  // a count alone wakes nobody: the watcher looks often
}

void RunRelay::inWork(const WorkInProgress& work) {
    std::lock_guard lock(mutex_);
    if (abandoned_) return;
    work_ = work;  // as a count: the latest view takes the place of the one before
}

void RunRelay::stepStarted(const std::string& text) {
    post([text](RunObserver& o) { o.stepStarted(text); });
}

void RunRelay::stepEnded() {
    post([](RunObserver& o) { o.stepEnded(); });
}

void RunRelay::tableStarted(long long place, long long count) {
    post([place, count](RunObserver& o) { o.tableStarted(place, count); });
}

void RunRelay::serverState(const std::string& state, long long seconds) {
    post([state, seconds](RunObserver& o) { o.serverState(state, seconds); });
}

bool RunRelay::deleteBeforeCopy() {
    // A fixed answer never involves the watcher.
    if (deleteFirst_) return *deleteFirst_;
    post([this](RunObserver& o) {
        const bool answer = o.deleteBeforeCopy();
        std::lock_guard lock(mutex_);
        answer_ = answer;
        answered_.notify_one();
    });
    std::unique_lock lock(mutex_);
    // Woken when the queued call sets answer_ on the watcher's thread, or by abandon().
    answered_.wait(lock, [this] { return answer_.has_value() || abandoned_; });
    // Nobody is left to answer: the run cannot go on as asked.
    if (!answer_) throw RunStopped();
    const bool answer = *answer_;
    // Cleared so the next table's question waits for a fresh answer.
    answer_.reset();
    return answer;
}

void RunRelay::finish(std::exception_ptr failure) {
    std::lock_guard lock(mutex_);
    failure_ = std::move(failure);
    finished_ = true;
    wake_.notify_one();
}

void RunRelay::queueProgress() {
    if (work_) {
        WorkInProgress work = std::move(*work_);
        work_.reset();
        calls_.push_back([work = std::move(work)](RunObserver& o) { o.inWork(work); });
    }
    if (!progress_) return;
    Progress latest = std::move(*progress_);
    progress_.reset();
    calls_.push_back([latest](RunObserver& o) { o.progress(latest.table, latest.done, latest.total); });
}

void RunRelay::post(Call call) {
    std::lock_guard lock(mutex_);
    if (abandoned_) return;
    // Pending counts go in first, so the watcher sees them before this call, in the order the run
    // made them.
    queueProgress();
    calls_.push_back(std::move(call));
    wake_.notify_one();
}

bool RunRelay::deliver(RunObserver& observer, std::chrono::milliseconds wait) {
    std::deque<Call> calls;
    bool finished = false;
    {
        std::unique_lock lock(mutex_);
        // With no wait given, only what is already queued is handed over.
        if (wait.count() > 0)
            wake_.wait_for(lock, wait, [this] { return finished_ || !calls_.empty(); });
        queueProgress();
        calls.swap(calls_);
        finished = finished_;
    }
    // Run outside the lock: the deleteBeforeCopy closure takes mutex_ itself, and the run keeps
    // posting meanwhile.
    for (Call& call : calls) call(observer);
    return finished;
}

void RunRelay::abandon() {
    std::lock_guard lock(mutex_);
    abandoned_ = true;
    // A pending question is dropped with the rest; the waiting run then finds no answer and throws
    // RunStopped.
    calls_.clear();
    progress_.reset();
    work_.reset();
    answered_.notify_all();
}

std::exception_ptr RunRelay::failure() const {
    std::lock_guard lock(mutex_);
    return failure_;
}

}  // namespace conversion
