#pragma once
// The run's observer on its worker thread, for the window: every line, counter and step waits in
// a queue of its own until the window's thread takes them, in order (deliver()); the window never
// waits for the run, nor the run for the window. The delete option is the checkbox's state as the
// run started: ticking it mid-run changes nothing of that run.

#include <deque>
#include <functional>
#include <mutex>
#include <string>

#include "conversion/RunObserver.h"

namespace app {

class WindowRelay : public conversion::RunObserver {
public:
    // window: the observer on the window's thread. deleteFirst: the option the run was started with.
    WindowRelay(conversion::RunObserver& window, bool deleteFirst) : window_(window), deleteFirst_(deleteFirst) {}

    void logLine(const std::string& line) override;
    void appendToLastLine(const std::string& text) override;
    void progress(const std::string& table, long long done, long long total) override;
    void keepResponsive() override {}  // the window runs its own event loop
    bool deleteBeforeCopy() override { return deleteFirst_; }
    void tableStarted(long long place, long long count) override;
    void stepStarted(const std::string& text) override;
    void stepEnded() override;
    void serverState(const std::string& state, long long seconds) override;
    bool serverStateFromAnyThread() const override { return true; }

    // On the window's thread: tells the window everything that came so far, in order.
    void deliver();

private:
    void post(std::function<void(conversion::RunObserver&)> call);

    conversion::RunObserver& window_;
    const bool deleteFirst_;
    std::mutex mutex_;
    std::deque<std::function<void(conversion::RunObserver&)>> calls_;
};

}  // namespace app
