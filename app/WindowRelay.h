#pragma once
// The run's observer on its worker thread, for the window: every line, counter and step goes to the
// window by a queued call, in order, and is shown on the window's thread; the window never waits
// for the run, nor the run for the window. The delete option is the checkbox's state as the window
// last handed it over.

#include <QObject>
#include <atomic>

#include "conversion/RunObserver.h"

namespace app {

class WindowRelay : public conversion::RunObserver {
public:
    // window: the observer on `home`'s thread, told only while `home` lives. deleteFirst: set by the
    // window's thread whenever the checkbox changes.
    WindowRelay(QObject* home, conversion::RunObserver& window, const std::atomic<bool>& deleteFirst)
        : home_(home), window_(window), deleteFirst_(deleteFirst) {}

    void logLine(const std::string& line) override;
    void appendToLastLine(const std::string& text) override;
    void progress(const std::string& table, long long done, long long total) override;
    void keepResponsive() override {}  // the window runs its own event loop
    bool deleteBeforeCopy() override { return deleteFirst_.load(); }
    void stepStarted(const std::string& text) override;
    void stepEnded() override;
    void serverState(const std::string& state, long long seconds) override;
    bool serverStateFromAnyThread() const override { return true; }

private:
    template <typename Call>
    void post(Call&& call) {
        QMetaObject::invokeMethod(home_, std::forward<Call>(call), Qt::QueuedConnection);
    }

    QObject* home_;
    conversion::RunObserver& window_;
    const std::atomic<bool>& deleteFirst_;
};

}  // namespace app
