#pragma once
// A thread whose failure goes to its owner: whatever its body throws is caught on the thread and
// thrown again by join(), on the thread that joins. No exception ever leaves a thread the program
// starts (that would end the program through std::terminate), and none is lost without a word.
// The client library's per-thread start and end are paired around the body, whatever it does.
//
// The owner starts it and joins it; the destructor joins a thread still running and drops a
// failure nobody took (a destructor never throws). Neither copyable nor movable: the running
// thread keeps a reference to it.

#include <atomic>
#include <exception>
#include <functional>
#include <thread>

namespace db {

class JoiningThread {
public:
    JoiningThread() = default;
    ~JoiningThread();
    JoiningThread(const JoiningThread&) = delete;
    JoiningThread& operator=(const JoiningThread&) = delete;

    // Runs `body` on a new thread; one not joined yet is joined first (its failure dropped).
    template <class Body>
    void start(Body body) {
        if (thread_.joinable()) static_cast<void>(finish());
        failure_ = nullptr;
        ended_.store(false, std::memory_order_relaxed);
        thread_ = std::thread([this, body = std::move(body)]() mutable { guard([&body] { body(); }); });
    }

    // Started and not joined yet.
    bool running() const { return thread_.joinable(); }
    // The body has returned or thrown: join() would not wait (or only for the thread's last steps).
    bool ended() const { return ended_.load(std::memory_order_acquire); }

    // Waits for the thread, then throws here what its body threw. Nothing when not running.
    void join();
    // Waits for the thread and hands over what its body threw (null when nothing), without throwing.
    [[nodiscard]] std::exception_ptr finish() noexcept;

private:
    // On the thread: the client library's start, the body, its failure kept, the library's end.
    void guard(const std::function<void()>& body) noexcept;

    std::thread thread_;
    std::exception_ptr failure_;  // written by the thread, read once it is joined
    std::atomic<bool> ended_{false};
};

}  // namespace db
