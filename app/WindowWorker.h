#pragma once
// Work on a thread of its own, watched from the window's thread: the window keeps its event loop,
// looks every few milliseconds whether the work is over, and then joins the thread and runs
// `ended`, on its own thread, with whatever the work threw (null when nothing). Only the standard
// library's thread, atomics and join pass between the two threads, so every hand-over is one a
// thread checker sees (the toolkit's own queued calls are made in code it cannot look into).

#include <QObject>
#include <QTimer>
#include <exception>
#include <functional>

#include "db/JoiningThread.h"

namespace app {

class WindowWorker : public QObject {
public:
    // `ended` runs once, after the thread is joined, with the work's failure.
    WindowWorker(QObject* window, std::function<void()> work, std::function<void(std::exception_ptr)> ended);
    // Waits for the work: what it uses must outlive it.
    ~WindowWorker() override;
    WindowWorker(const WindowWorker&) = delete;
    WindowWorker& operator=(const WindowWorker&) = delete;

    // Waits for the work's end without running `ended` (the window is going away; a failure goes
    // with it).
    void wait();

private:
    void look();

    std::function<void(std::exception_ptr)> ended_;
    QTimer poll_;
    db::JoiningThread thread_;
};

}  // namespace app
