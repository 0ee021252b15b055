/*
 * Each observer call made on the worker thread becomes a closure, with its arguments captured by
 * value, queued under the mutex. deliver() on the window's thread takes the whole queue at once
 * and replays it on the window's observer in the order it was posted.
 */
#include "app/WindowRelay.h"

#include <utility>

namespace app {

void WindowRelay::logLine(const std::string& line) {
    // The line is copied into the closure, so the caller's string may go before delivery.
    post([line](conversion::RunObserver& window) { window.logLine(line); });
}

void WindowRelay::appendToLastLine(const std::string& text) {
    post([text](conversion::RunObserver& window) { window.appendToLastLine(text); });
}

void WindowRelay::progress(const std::string& table, long long done, long long total) {
    post([table, done, total](conversion::RunObserver& window) { window.progress(table, done, total); });
}

void WindowRelay::tableStarted(long long place, long long count) {
    post([place, count](conversion::RunObserver& window) { window.tableStarted(place, count); });
}

void WindowRelay::stepStarted(const std::string& text) {
    post([text](conversion::RunObserver& window) { window.stepStarted(text); });
}

void WindowRelay::stepEnded() {
    post([](conversion::RunObserver& window) { window.stepEnded(); });
}

void WindowRelay::serverState(const std::string& state, long long seconds) {
    post([state, seconds](conversion::RunObserver& window) { window.serverState(state, seconds); });
}

void WindowRelay::post(std::function<void(conversion::RunObserver&)> call) {
    std::lock_guard lock(mutex_);
    calls_.push_back(std::move(call));
}

void WindowRelay::deliver() {
    std::deque<std::function<void(conversion::RunObserver&)>> calls;
    {
        std::lock_guard lock(mutex_);
        // Swapping under the lock and calling outside it lets the worker keep posting while the
        // window handles a batch; later posts wait for the next deliver().
        calls.swap(calls_);
    }
    for (auto& call : calls) call(window_);
}

}  // namespace app
