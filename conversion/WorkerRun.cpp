#include "conversion/WorkerRun.h"

#include <utility>

namespace conversion {

WorkerRun::WorkerRun(std::vector<db::Connection*> links, Work work, StopRequest* stop,
                     std::optional<bool> deleteFirst)
    : relay_(deleteFirst), stop_(stop) {
    loan_.emplace(std::move(links));
    thread_ = std::thread([this, work = std::move(work)] {
        std::exception_ptr failure;
        {
            const db::LinkLoan::Hold hold = loan_->borrow();
            try {
                work(relay_);
            } catch (...) {
                failure = std::current_exception();
            }
        }
        relay_.finish(failure);
    });
}

WorkerRun::~WorkerRun() {
    if (thread_.joinable()) {
        if (stop_) stop_->request();
        relay_.abandon();
    }
    end();
}

void WorkerRun::end() {
    // A joinable thread must never be destroyed (that ends the program).
    if (thread_.joinable()) thread_.join();
    loan_.reset();
}

bool WorkerRun::deliver(RunObserver& observer, std::chrono::milliseconds wait) {
    if (!thread_.joinable()) return true;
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
        end();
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
