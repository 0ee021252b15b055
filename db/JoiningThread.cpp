#include "db/JoiningThread.h"

#include <mysql.h>

#include <utility>

namespace db {

JoiningThread::~JoiningThread() { static_cast<void>(finish()); }

void JoiningThread::guard(const std::function<void()>& body) noexcept {
    // Every thread may use the client library; it keeps per-thread state that only the end frees.
    mysql_thread_init();
    try {
        body();
    } catch (...) {
        failure_ = std::current_exception();
    }
    ended_.store(true, std::memory_order_release);
    mysql_thread_end();
}

void JoiningThread::join() {
    if (const std::exception_ptr failure = finish()) std::rethrow_exception(failure);
}

std::exception_ptr JoiningThread::finish() noexcept {
    if (!thread_.joinable()) return nullptr;
    thread_.join();
    return std::exchange(failure_, nullptr);
}

}  // namespace db
