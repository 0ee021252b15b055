#include "conversion/WorkerRun.h"

#include <utility>

namespace conversion {

WorkerRun::WorkerRun(std::vector<db::Connection*> links, Work work, StopRequest* stop,
                     std::optional<bool> deleteFirst)
    : relay_(deleteFirst), stop_(stop) {
    loan_.emplace(std::move(links));
    thread_.start([this, work = std::move(work)] {
        std::exception_ptr failure;
        try {
            const db::LinkLoan::Hold hold = loan_->borrow();
            work(relay_);
        } catch (...) {
            failure = std::current_exception();
        }
        relay_.finish(failure);
    });
}

WorkerRun::~WorkerRun() {
    if (thread_.running()) {
        if (stop_) stop_->request();
        relay_.abandon();
    }
    // the watcher has given up: a failure of the thread's own goes with it
    static_cast<void>(endTakingFailure());
}

std::exception_ptr WorkerRun::endTakingFailure() noexcept {
    std::exception_ptr failure = thread_.finish();
    loan_.reset();
    return failure;
}

void WorkerRun::end() {
    // The work's failure comes through the relay; what the thread itself threw after it, here.
    if (const std::exception_ptr failure = endTakingFailure()) std::rethrow_exception(failure);
}

bool WorkerRun::deliver(RunObserver& observer, std::chrono::milliseconds wait) {
    if (!thread_.running()) return true;
    if (!relay_.deliver(observer, wait)) return false;
    end();
    return true;
}

void WorkerRun::watch(RunObserver& observer, std::chrono::milliseconds every) {
    try {
        while (!deliver(observer, every)) observer.tick();
    } catch (...) {
        // The worker is stopped and waited for before the observer's failure goes on.
        if (stop_) stop_->request();
        relay_.abandon();
        static_cast<void>(endTakingFailure());  // the observer's failure goes first
        throw;
    }
    if (const std::exception_ptr failed = failure()) std::rethrow_exception(failed);
}

void runOnWorker(RunObserver& observer, const std::function<void(RunObserver&)>& work, StopRequest* stop,
                 std::chrono::milliseconds tickEvery) {
    runOnWorker(observer, {}, work, stop, tickEvery);
}

void runOnWorker(RunObserver& observer, const std::vector<db::Connection*>& links,
                 const std::function<void(RunObserver&)>& work, StopRequest* stop,
                 std::chrono::milliseconds tickEvery) {
    WorkerRun run(links, work, stop);
    run.watch(observer, tickEvery);
}

}  // namespace conversion
