#include "conversion/LinkSender.h"

#include <utility>
#include <vector>

namespace conversion {

LinkSender::LinkSender(db::Connection& link) : link_(link) {
    loan_.emplace(std::vector<db::Connection*>{&link_});
    thread_.start([this] { serve(); });
}

LinkSender::~LinkSender() {
    try {
        close();
    } catch (...) {
        // the failure was the caller's to take; a destructor never throws
    }
}

void LinkSender::serve() {
    const db::LinkLoan::Hold hold = loan_->borrow();
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return next_ || closing_; });
        if (!next_) break;
        Work work = std::move(*next_);
        next_.reset();
        dropped_ = failed_;  // handed in after a failure: no longer wanted
        changed_.notify_all();  // the caller waits for its piece to be taken
        if (dropped_) continue;
        busy_ = true;
        lock.unlock();
        std::exception_ptr failure;
        try {
            work(link_);
        } catch (...) {
            failure = std::current_exception();
        }
        lock.lock();
        busy_ = false;
        if (failure && !failed_) {
            failure_ = failure;
            failed_ = true;
        }
        changed_.notify_all();
    }
}

void LinkSender::throwFailure() {
    if (!failure_) return;
    std::exception_ptr failure = std::exchange(failure_, nullptr);
    std::rethrow_exception(failure);
}

void LinkSender::handIn(Work work) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !next_; });
    throwFailure();
    if (closing_ || failed_) return;  // after a failure the work handed in is no longer wanted
    next_ = std::move(work);
    changed_.notify_all();
    // Taken means everything before it is done. The sender takes it the moment the previous piece
    // ends, without waiting for this thread to wake: the link goes straight on to the next piece.
    changed_.wait(lock, [this] { return !next_; });
    if (dropped_) throwFailure();  // an earlier piece failed; this one's own failure comes later
}

void LinkSender::wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return !next_ && !busy_; });
    throwFailure();
}

void LinkSender::close() {
    {
        std::unique_lock lock(mutex_);
        if (!thread_.running()) return;
        changed_.wait(lock, [this] { return !next_ && !busy_; });
        closing_ = true;
        changed_.notify_all();
    }
    // What the thread itself threw outside the pieces (they keep their own failures) comes first.
    const std::exception_ptr escaped = thread_.finish();
    loan_.reset();
    if (escaped) std::rethrow_exception(escaped);
    std::unique_lock lock(mutex_);
    throwFailure();
}

}  // namespace conversion
