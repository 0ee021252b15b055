#include "app/WindowWorker.h"

#include <utility>

namespace app {

WindowWorker::WindowWorker(QObject* window, std::function<void()> work, std::function<void(std::exception_ptr)> ended)
    : QObject(window), ended_(std::move(ended)) {
    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, &WindowWorker::look);
    thread_.start(std::move(work));
    poll_.start();
}

WindowWorker::~WindowWorker() { wait(); }

void WindowWorker::wait() {
    poll_.stop();
    static_cast<void>(thread_.finish());
}

void WindowWorker::look() {
    if (!thread_.ended()) return;
    poll_.stop();
    // Never thrown here: an exception must not cross the toolkit's event loop.
    std::exception_ptr failure = thread_.finish();
    // `ended` may let this object go: nothing of it is used after the call.
    const std::function<void(std::exception_ptr)> ended = std::move(ended_);
    ended(std::move(failure));
}

}  // namespace app
