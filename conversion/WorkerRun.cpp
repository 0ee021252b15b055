#include "conversion/WorkerRun.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace conversion {

namespace {

// The worker's side: every call becomes a message for the watching thread. Progress is only the
// latest figure, so a fast copy never floods the watcher.
class Relay : public RunObserver {
public:
    void logLine(const std::string& line) override { post([line](RunObserver& o) { o.logLine(line); }); }
    void appendToLastLine(const std::string& text) override {
        post([text](RunObserver& o) { o.appendToLastLine(text); });
    }
    void progress(const std::string& table, long long done, long long total) override {
        std::lock_guard lock(mutex_);
        progress_ = Progress{table, done, total};
    }
    void stepStarted(const std::string& text) override { post([text](RunObserver& o) { o.stepStarted(text); }); }
    void stepEnded() override { post([](RunObserver& o) { o.stepEnded(); }); }
    void tableStarted(long long place, long long count) override {
        post([place, count](RunObserver& o) { o.tableStarted(place, count); });
    }
    void serverState(const std::string& state, long long seconds) override {
        post([state, seconds](RunObserver& o) { o.serverState(state, seconds); });
    }
    bool serverStateFromAnyThread() const override { return true; }
    void keepResponsive() override {}  // the watcher keeps itself responsive
    bool deleteBeforeCopy() override {
        post([this](RunObserver& o) {
            const bool answer = o.deleteBeforeCopy();
            std::lock_guard lock(mutex_);
            answer_ = answer;
            answered_.notify_one();
        });
        std::unique_lock lock(mutex_);
        answered_.wait(lock, [this] { return answer_.has_value() || abandoned_; });
        // Nobody is left to answer: the run cannot go on as asked.
        if (!answer_) throw RunStopped();
        const bool answer = *answer_;
        answer_.reset();
        return answer;
    }

    // The watcher has given up: what the worker says from here on goes nowhere, and what it asks
    // ends it.
    void abandon() {
        std::lock_guard lock(mutex_);
        abandoned_ = true;
        calls_.clear();
        answered_.notify_all();
    }

    void finish(std::exception_ptr failure) {
        std::lock_guard lock(mutex_);
        failure_ = failure;
        finished_ = true;
        wake_.notify_one();
    }

    // On the watching thread: waits for news at most `wait`, hands what came to the observer in
    // order; true once the work has finished and everything was handed over.
    bool deliver(RunObserver& observer, std::chrono::milliseconds wait) {
        std::deque<std::function<void(RunObserver&)>> calls;
        std::optional<Progress> progress;
        bool finished = false;
        {
            std::unique_lock lock(mutex_);
            wake_.wait_for(lock, wait, [this] { return finished_ || !calls_.empty(); });
            calls.swap(calls_);
            progress.swap(progress_);
            finished = finished_;
        }
        // The latest progress goes before the lines that follow it ("OK!" after the last row).
        if (progress) observer.progress(progress->table, progress->done, progress->total);
        for (auto& call : calls) call(observer);
        return finished;
    }

    std::exception_ptr failure() const { return failure_; }

private:
    struct Progress {
        std::string table;
        long long done;
        long long total;
    };

    void post(std::function<void(RunObserver&)> call) {
        std::lock_guard lock(mutex_);
        if (abandoned_) return;
        calls_.push_back(std::move(call));
        wake_.notify_one();
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::condition_variable answered_;
    std::optional<bool> answer_;
    bool abandoned_ = false;
    std::deque<std::function<void(RunObserver&)>> calls_;
    std::optional<Progress> progress_;
    bool finished_ = false;
    std::exception_ptr failure_;
};

}  // namespace

void runOnWorker(RunObserver& observer, const std::function<void(RunObserver&)>& work, StopRequest* stop,
                 std::chrono::milliseconds responsiveEvery) {
    runOnWorker(observer, {}, work, stop, responsiveEvery);
}

void runOnWorker(RunObserver& observer, const std::vector<db::Connection*>& links,
                 const std::function<void(RunObserver&)>& work, StopRequest* stop,
                 std::chrono::milliseconds responsiveEvery) {
    for (db::Connection* link : links) link->handOver();
    Relay relay;
    std::thread worker([&] {
        std::exception_ptr failure;
        for (db::Connection* link : links) link->adopt();
        try {
            work(relay);
        } catch (...) {
            failure = std::current_exception();
        }
        for (db::Connection* link : links) link->handOver();
        relay.finish(failure);
    });
    try {
        while (!relay.deliver(observer, responsiveEvery)) observer.keepResponsive();
    } catch (...) {
        // A joinable thread must never be destroyed (that ends the program): the worker is stopped
        // and waited for before the observer's failure goes on.
        if (stop) stop->request();
        relay.abandon();
        worker.join();
        throw;
    }
    worker.join();
    for (db::Connection* link : links) link->adopt();
    if (relay.failure()) std::rethrow_exception(relay.failure());
}

}  // namespace conversion
