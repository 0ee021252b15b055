#include "conversion/StatementInterrupt.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "db/Error.h"

namespace conversion {

namespace {

// How often the stop is looked for (a signal handler cannot wake a thread), and how often the
// interruption is repeated once it is asked.
constexpr std::chrono::milliseconds kLookEvery{50};
constexpr std::chrono::milliseconds kRepeatEvery{200};

}  // namespace

struct StatementInterrupt::Impl {
    const StopRequest& stop;
    db::LinkSettings settings;  // the server's, with a short login

    std::mutex mutex;
    std::condition_variable wake;
    bool ending = false;
    std::set<unsigned long long> ids;
    std::thread thread;

    Impl(const db::Connection& server, const StopRequest& s)
        : stop(s), settings(server.linkSettings()) {
        settings.connectTimeoutSeconds = 5;
    }

    // Waits `span`; false once the run is over.
    bool pause(std::chrono::milliseconds span) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, span, [this] { return ending; });
    }

    std::set<unsigned long long> watched() {
        std::lock_guard lock(mutex);
        return ids;
    }

    void run() {
        while (!stop.requested())
            if (!pause(kLookEvery)) return;
        try {
            db::Connection link("StatementInterrupt");
            link.setLinkSettings(settings);
            link.connect();
            do {
                for (const unsigned long long id : watched()) {
                    try {
                        link.executeStatement("kill query " + std::to_string(id));
                    } catch (const db::Error&) {
                        // a link that has gone meanwhile ("Unknown thread id") has nothing to interrupt
                    }
                }
            } while (pause(kRepeatEvery));
        } catch (const std::exception&) {
            // without a link of its own the run still stops, at its next periodic point
        }
    }
};

StatementInterrupt::StatementInterrupt(const db::Connection& server, const StopRequest* stop) {
    if (!stop) return;
    impl_ = std::make_unique<Impl>(server, *stop);
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

StatementInterrupt::~StatementInterrupt() {
    if (!impl_) return;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ending = true;
    }
    impl_->wake.notify_all();
    impl_->thread.join();
}

void StatementInterrupt::watch(unsigned long long connectionId) {
    if (!impl_ || connectionId == 0) return;
    std::lock_guard lock(impl_->mutex);
    impl_->ids.insert(connectionId);
}

}  // namespace conversion
