#pragma once
// What a run on a worker thread says, kept for the thread that watches it: every call waits, in
// order, until the watcher takes it (deliver), so that only the watcher's thread ever touches the
// watcher's observer. Neither waits for the other, except the run for an answer it asks for. A row
// count that the next call replaces at once is dropped, so a fast copy never floods the watcher.

#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "conversion/RunObserver.h"

namespace conversion {

class RunRelay : public RunObserver {
public:
    // deleteFirst: the answer to every deleteBeforeCopy(), the option the run was started with;
    // none: the watcher's observer answers, asked at the moment the run asks.
    explicit RunRelay(std::optional<bool> deleteFirst = std::nullopt) : deleteFirst_(deleteFirst) {}

    // On the run's thread.
    void logLine(const std::string& line) override;
    void appendToLastLine(const std::string& text) override;
    void progress(const std::string& table, long long done, long long total) override;
    void inWork(const WorkInProgress& work) override;
    void stepStarted(const std::string& text) override;
    void stepEnded() override;
    void tableStarted(long long place, long long count) override;
    void serverState(const std::string& state, long long seconds) override;
    bool serverStateFromAnyThread() const override { return true; }
    void tick() override {}  // the watcher's clock runs on the watcher's thread
    // Without an answer of its own: waits for the watcher's. Throws RunStopped once nobody is
    // left to answer (abandon()).
    bool deleteBeforeCopy() override;
    // The work is over; failure: how it failed, or null.
    void finish(std::exception_ptr failure);

    // On the watching thread: waits for news at most `wait`, then hands what came to `observer`, in
    // order; true once the work is over and everything it said was handed over.
    bool deliver(RunObserver& observer, std::chrono::milliseconds wait = {});
    // The watcher has given up: what the run says from here on goes nowhere, and a question it
    // asks ends it.
    void abandon();
    // Once over: how the work failed, or null.
    std::exception_ptr failure() const;

private:
    using Call = std::function<void(RunObserver&)>;
    struct Progress {
        std::string table;
        long long done;
        long long total;
    };

    void post(Call call);
    void queueProgress();  // with mutex_ held: the latest count and view take their place in the line

    const std::optional<bool> deleteFirst_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable answered_;
    std::optional<bool> answer_;
    bool abandoned_ = false;
    std::deque<Call> calls_;
    std::optional<Progress> progress_;  // the latest count, after every call in calls_
    std::optional<WorkInProgress> work_;  // the latest view of the tables in work, likewise
    bool finished_ = false;
    std::exception_ptr failure_;
};

}  // namespace conversion
