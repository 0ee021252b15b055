#include "app/WindowWorker.h"

#include <utility>

namespace app {

WindowWorker::WindowWorker(QObject* window, std::function<void()> work, std::function<void()> ended)
    : QObject(window), ended_(std::move(ended)) {
    poll_.setInterval(10);
    connect(&poll_, &QTimer::timeout, this, &WindowWorker::look);
    thread_ = std::thread([this, work = std::move(work)] {
        work();
        done_.store(true, std::memory_order_release);
    });
    poll_.start();
}

WindowWorker::~WindowWorker() { wait(); }

void WindowWorker::wait() {
    poll_.stop();
    if (thread_.joinable()) thread_.join();
}

void WindowWorker::look() {
    if (!done_.load(std::memory_order_acquire)) return;
    wait();
    // `ended` may let this object go: nothing of it is used after the call.
    const std::function<void()> ended = std::move(ended_);
    ended();
}

}  // namespace app
