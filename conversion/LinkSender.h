#pragma once
// A link's owner for a while: one thread that runs the work it is handed on the link, in order,
// one piece at a time, while the caller prepares the next. The caller never touches the link
// meanwhile: it takes it back when the sender closes.
//
// handIn returns once the sender has taken the piece, that is once the previous one is done, so at
// most one piece is with the sender while the caller gathers the next. A piece handed in while the
// previous one runs waits in line and starts as soon as that one ends. A piece that throws ends the
// sender's work: its failure is thrown to the caller at the next handIn, wait or close, and nothing
// handed in after it runs.

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "db/Connection.h"
#include "db/JoiningThread.h"
#include "db/LinkLoan.h"

namespace conversion {

class LinkSender {
public:
    using Work = std::function<void(db::Connection&)>;

    // Takes `link` over from the calling thread, which must own it.
    explicit LinkSender(db::Connection& link);
    // Closes, dropping a failure not yet thrown. Never throws.
    ~LinkSender();
    LinkSender(const LinkSender&) = delete;
    LinkSender& operator=(const LinkSender&) = delete;

    // Hands `work` to the sender, and returns once the sender has taken it (the previous piece done).
    void handIn(Work work);
    // Waits until everything handed in is done.
    void wait();
    // Hands `work` in and waits for it: the caller's values may be used by reference.
    void run(Work work) {
        handIn(std::move(work));
        wait();
    }
    // Ends the sender's thread and gives the link back to the calling thread (the one that made
    // the sender). Waits for the work in hand first; its failure is thrown after the link is back.
    void close();

private:
    void serve();
    void throwFailure();  // with mutex_ held by the caller's lock

    db::Connection& link_;
    std::optional<db::LinkLoan> loan_;  // the link is the sender's thread's until close()
    std::mutex mutex_;
    std::condition_variable changed_;
    std::optional<Work> next_;
    bool busy_ = false;
    bool closing_ = false;
    bool failed_ = false;
    bool dropped_ = false;  // the piece taken last was not run: an earlier one had failed
    std::exception_ptr failure_;
    db::JoiningThread thread_;
};

}  // namespace conversion
