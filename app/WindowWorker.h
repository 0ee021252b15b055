#pragma once
// Work on a thread of its own, watched from the window's thread: the window keeps its event loop,
// looks every few milliseconds whether the work is over, and then joins the thread and runs
// `ended`, on its own thread. Only the standard library's thread, atomics and join pass between
// the two threads, so every hand-over is one a thread checker sees (the toolkit's own queued
// calls are made in code it cannot look into).

#include <QObject>
#include <QTimer>
#include <atomic>
#include <functional>
#include <thread>

namespace app {

class WindowWorker : public QObject {
public:
    // `ended` runs once, after the thread is joined.
    WindowWorker(QObject* window, std::function<void()> work, std::function<void()> ended);
    // Waits for the work: what it uses must outlive it.
    ~WindowWorker() override;
    WindowWorker(const WindowWorker&) = delete;
    WindowWorker& operator=(const WindowWorker&) = delete;

    // Waits for the work's end without running `ended` (the window is going away).
    void wait();

private:
    void look();

    std::atomic<bool> done_{false};
    std::function<void()> ended_;
    QTimer poll_;
    std::thread thread_;
};

}  // namespace app
