#pragma once
// A run on a thread of its own, watched from the thread that started it. The database work never
// holds the watcher: a long read, a delete of a million rows or a slow statement runs on the worker
// while the watcher takes the run's lines in order from its relay, when it likes (the window from
// its timer, the console from its loop). Only the watching thread ever touches its observer; the
// links the work uses are lent to the worker until the run is over.

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "conversion/RunObserver.h"
#include "conversion/RunRelay.h"
#include "conversion/StopRequest.h"
#include "db/Connection.h"
#include "db/JoiningThread.h"
#include "db/LinkLoan.h"

namespace conversion {

class WorkerRun {
public:
    using Work = std::function<void(RunObserver&)>;

    // Starts work(relay) on a worker thread, with `links` the worker's until the run is over.
    // stop: the request the work looks at, asked when the watcher gives up (null: none).
    // deleteFirst: the relay's answer to deleteBeforeCopy(); none: the watcher's observer answers.
    WorkerRun(std::vector<db::Connection*> links, Work work, StopRequest* stop,
              std::optional<bool> deleteFirst = std::nullopt);
    // A run not over yet is asked to stop, left unwatched and waited for: what it uses must
    // outlive this.
    ~WorkerRun();
    WorkerRun(const WorkerRun&) = delete;
    WorkerRun& operator=(const WorkerRun&) = delete;

    // On the watching thread: hands `observer` what the run said so far, after waiting at most
    // `wait` for news. True once the run is over: its thread joined, the links this thread's again.
    bool deliver(RunObserver& observer, std::chrono::milliseconds wait = {});
    // Delivers until the run is over, letting `observer` tick between deliveries at least every
    // `every`, and throws the work's failure. A call of `observer` that throws ends the watching:
    // the run is asked to stop and waited for, and the observer's failure goes on.
    void watch(RunObserver& observer, std::chrono::milliseconds every);
    // Once over: how the work failed, or null.
    std::exception_ptr failure() const { return relay_.failure(); }

private:
    void end();  // joins the worker and takes the links back; throws what the thread itself threw
    std::exception_ptr endTakingFailure() noexcept;

    RunRelay relay_;
    StopRequest* stop_;
    std::optional<db::LinkLoan> loan_;
    db::JoiningThread thread_;
};

// Runs work(relay) on a worker, watched by `observer` on this thread until the work is done (see
// WorkerRun::watch); deleteBeforeCopy() is answered by `observer` here, at the moment the run asks.
// `links` are the worker's for the run, and this thread's again when this returns.
void runOnWorker(RunObserver& observer, const std::function<void(RunObserver&)>& work,
                 StopRequest* stop = nullptr,
                 std::chrono::milliseconds tickEvery = std::chrono::milliseconds(20));
void runOnWorker(RunObserver& observer, const std::vector<db::Connection*>& links,
                 const std::function<void(RunObserver&)>& work, StopRequest* stop = nullptr,
                 std::chrono::milliseconds tickEvery = std::chrono::milliseconds(20));

}  // namespace conversion
