/*
 * Runs one background thread per watch. It waits `after`, logs in over its own link, then every
 * `every` asks the process list about the watched ids. It picks the longest statement that is not
 * just streaming rows for a reading side and reports it once it has lasted `after`. When none
 * qualifies it reports an empty state, and it does so again on exit if it had reported one.
 * watch() adds ids under the mutex, the thread copies them each round, and the destructor sets
 * stopping and joins.
 */
#include "conversion/StatementWatch.h"

#include <condition_variable>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <utility>

#include "db/Error.h"

namespace conversion {

namespace {

// What a statement that sends its rows to the client says while it does, on MariaDB and MySQL.
bool sendsRows(const std::string& state) {
    return state == "Writing to net" || state == "Sending data" || state == "Sending to client";
}

}  // namespace

struct StatementWatch::Impl {
    RunObserver& observer;
    WatchTiming timing;
    WatchedSide side;
    db::LinkSettings settings;  // the watched server's, with a short login

    std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    std::set<unsigned long long> ids;
    std::thread thread;

    Impl(const db::Connection& server, RunObserver& o, WatchTiming t, WatchedSide s)
        : observer(o), timing(t), side(std::move(s)), settings(server.linkSettings()) {
        settings.connectTimeoutSeconds = 5;
    }

    // Waits `span`; false once the watch is being stopped.
    bool pause(std::chrono::milliseconds span) {
        std::unique_lock lock(mutex);
        return !wake.wait_for(lock, span, [this] { return stopping; });
    }

    std::string idList() {
        std::lock_guard lock(mutex);
        std::string list;
        for (const unsigned long long id : ids) list += (list.empty() ? "" : ",") + std::to_string(id);
        return list;
    }

    void run() {
        bool told = false;
        try {
            db::Connection link("StatementWatch");
            link.setLinkSettings(settings);
            // A stop during this first wait returns before any login, so a short run never opens
            // the link.
            if (!pause(timing.after)) return;  // most statements end well before anything is asked
            link.connect();
            // This is in whole seconds, to match the process list's time. An after of 3000 ms
            // tells a statement from 3 seconds; 2500 ms truncates to 2.
            const auto afterSeconds = std::chrono::duration_cast<std::chrono::seconds>(timing.after).count();
            do {
                const std::string ids = idList();
                // Inside a do-while, continue still reaches the pause, so an empty list waits a
                // round instead of spinning.
                if (ids.empty()) continue;
                // The longest statement of the run's links that waits; "time" counts whole seconds.
                const auto rows =
                    link.textRows("select state, time, command from information_schema.processlist where id in (" +
                                  ids + ") and command not in ('Sleep', 'Daemon') order by time desc");
                long long seconds = 0;
                std::string state;
                for (const auto& row : rows) {
                    // Rows come longest first, so the first row kept wins. A null time is skipped,
                    // and for a reading side so is an empty or row-sending state.
                    if (row.size() != 3 || !row[1]) continue;
                    const std::string said = row[0].value_or("");
                    if (side.readsRows && (said.empty() || sendsRows(said))) continue;
                    seconds = std::stoll(*row[1]);
                    state = !said.empty() ? said : row[2].value_or("Query");
                    break;
                }
                if (!state.empty() && seconds >= afterSeconds) {
                    observer.serverState(side.name + ": " + state, seconds);
                    told = true;
                } else if (told) {
                    observer.serverState("", 0);
                    told = false;
                }
            } while (pause(timing.every));
        } catch (const std::exception&) {
            // the watch is an aid: without its link the run goes on unwatched
        }
        // This is reached after a stop or a failed link, so the observer never keeps a state the
        // watch can no longer update.
        if (told) observer.serverState("", 0);
    }
};

StatementWatch::StatementWatch(const db::Connection& server, RunObserver& observer, WatchTiming timing,
                               WatchedSide side)
    : impl_(std::make_unique<Impl>(server, observer, timing, std::move(side))) {
    impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
}

StatementWatch::~StatementWatch() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->stopping = true;
    }
    impl_->wake.notify_all();
    impl_->thread.join();
}

void StatementWatch::watch(unsigned long long connectionId) {
    // Nothing here removes ids; a link that has gone simply stops showing in the process list.
    if (connectionId == 0) return;
    std::lock_guard lock(impl_->mutex);
    impl_->ids.insert(connectionId);
}

unsigned long long connectionIdOf(db::Connection& connection) {
    const auto rows = connection.textRows("select connection_id()");
    // No row or a null value gives 0, which watch() ignores.
    return rows.empty() || !rows[0][0] ? 0 : std::stoull(*rows[0][0]);
}

}  // namespace conversion
