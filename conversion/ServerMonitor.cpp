#include "conversion/ServerMonitor.h"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "conversion/LinkJudge.h"
#include "db/Error.h"
#include "db/JoiningThread.h"

namespace conversion {

namespace {

using Clock = std::chrono::steady_clock;

// How often the links are looked at (a signal handler cannot wake a thread), how long a stop
// leaves the server to interrupt a statement before the sockets are shut, and how often the
// interruption is repeated.
constexpr std::chrono::milliseconds kLookEvery{100};
constexpr std::chrono::milliseconds kStopGrace{2000};
constexpr std::chrono::milliseconds kKillEvery{200};
// The monitor's own link must never hang: its login and each read or write.
constexpr unsigned kOwnLinkSeconds = 3;
// Longer than that, an answer is not coming.
constexpr std::chrono::milliseconds kAskLimit{2 * kOwnLinkSeconds * 1000 + 1000};

// What a statement that sends its rows to the client says while it does, on MariaDB and MySQL.
bool sendsRows(const std::string& state) {
    return state == "Writing to net" || state == "Sending data" || state == "Sending to client";
}

}  // namespace

struct ServerMonitor::Impl {
    RunObserver& observer;
    const bool tells;  // the observer takes calls from the monitor's threads
    WatchTiming timing;
    WatchedSide side;
    const StopRequest* stop;
    std::shared_ptr<db::LinkGroup> group = std::make_shared<db::LinkGroup>();
    db::LinkSettings ownSettings;  // the server's, with short waits, in no group

    std::mutex mutex;
    std::condition_variable wake;
    bool ending = false;
    // The asker's news, for the keeper.
    ProcessAnswer answer;
    bool askNow = false;        // a link is waited on long enough to ask about it
    bool stopping = false;      // the keeper saw the stop
    bool poked = false;  // a link asked for its statement to be interrupted
    std::shared_ptr<db::LinkActivity> ownLink;  // the asker's, while logged in

    db::JoiningThread asker, keeper;
    bool stopped = false;  // by the owner: finish() or the destructor

    Impl(const db::Connection& server, RunObserver& o, WatchTiming t, WatchedSide s, const StopRequest* st)
        : observer(o), tells(o.serverStateFromAnyThread()), timing(t), side(std::move(s)), stop(st),
          ownSettings(server.linkSettings()) {
        ownSettings.connectTimeoutSeconds = kOwnLinkSeconds;
        ownSettings.ioTimeoutSeconds = kOwnLinkSeconds;
        ownSettings.group.reset();
    }

    // Waits `span` or until woken; false once the monitor is ending.
    bool pause(std::chrono::milliseconds span) {
        std::unique_lock lock(mutex);
        wake.wait_for(lock, span, [this] { return ending; });
        return !ending;
    }

    std::string idList() const {
        std::string list;
        for (const auto& link : group->links())
            if (const auto id = link->serverId()) list += (list.empty() ? "" : ",") + std::to_string(id);
        return list;
    }

    // ---- The asker: the monitor's own link, for the process list and the interruptions. ----

    void ask() {
        bool told = false;
        db::Connection link("ServerMonitor");
        link.setLinkSettings(ownSettings);
        bool refused = false;
        auto loggedIn = [&]() -> bool {
            if (link.connected()) return true;
            if (refused) return false;
            {
                std::lock_guard lock(mutex);
                answer.askingSince = Clock::now();
            }
            try {
                link.connect();
                std::lock_guard lock(mutex);
                ownLink = link.activity();
                answer.askingSince.reset();
                return true;
            } catch (const db::SqlError& failure) {
                if (!db::refusesAnotherLink(failure.number())) throw;  // else the run goes on without
                refused = true;
                std::lock_guard lock(mutex);
                answer.askingSince.reset();
                answer.unavailable = true;
                if (tells)
                    observer.logLine(side.name + ": o servidor recusou mais uma conexão (" + failure.serverText() +
                                     "); a conversão segue sem acompanhar o servidor, e uma interrupção fecha as "
                                     "conexões");
                return false;
            }
        };
        auto lost = [&] {
            std::lock_guard lock(mutex);
            answer.askingSince.reset();
            answer.troubleAt = Clock::now();
            ownLink.reset();
            link.disconnect();
        };
        // Interrupts the statements of the links chosen; false when there were none.
        auto interrupt = [&](bool every) {
            bool any = false;
            for (const auto& watched : group->links()) {
                if (!every && !watched->interruptAsked()) continue;
                const auto id = watched->serverId();
                if (!id) continue;
                any = true;
                if (!loggedIn()) return any;
                try {
                    link.executeStatement("kill query " + std::to_string(id));
                } catch (const db::BrokenConnection&) {
                    throw;
                } catch (const db::Error&) {
                    // a link that has gone meanwhile ("Unknown thread id") has nothing to interrupt
                }
            }
            return any;
        };
        bool interrupting = false;
        for (;;) {
            bool stopped = false, wanted = false;
            {
                std::unique_lock lock(mutex);
                wake.wait_for(lock, stopping || interrupting ? kKillEvery : timing.every,
                              [this] { return ending || poked; });
                if (ending) break;
                poked = false;
                stopped = stopping;
                wanted = askNow || told;
            }
            try {
                if (stopped) {
                    interrupt(true);
                    continue;
                }
                // A statement its owner no longer waits for, asked again until the owner has it back.
                interrupting = interrupt(false);
                if (!wanted) continue;
                const std::string ids = idList();
                if (ids.empty() || !loggedIn()) continue;
                {
                    std::lock_guard lock(mutex);
                    answer.askingSince = Clock::now();
                }
                const auto rows = link.textRows("select id, command, state, time from information_schema.processlist "
                                                "where id in (" + ids + ")");
                std::map<unsigned long long, ServerSays> says;
                for (const auto& row : rows)
                    if (row.size() == 4 && row[0])
                        says[std::stoull(*row[0])] =
                            ServerSays{row[1].value_or(""), row[2].value_or(""), row[3] ? std::stoll(*row[3]) : 0};
                {
                    std::lock_guard lock(mutex);
                    answer.askingSince.reset();
                    answer.answeredAt = Clock::now();
                    answer.says = says;
                }
                told = tellWait(says, told);
            } catch (const db::BrokenConnection&) {
                lost();
            } catch (const std::exception&) {
                // a process list the server will not show: nothing to tell, the keeper judges by sockets
                std::lock_guard lock(mutex);
                answer.askingSince.reset();
                answer.unavailable = true;
                refused = true;
            }
        }
        if (told && tells) observer.serverState("", 0);
        std::lock_guard lock(mutex);
        ownLink.reset();
    }

    // The longest statement of the run's links that waits; "time" counts whole seconds.
    bool tellWait(const std::map<unsigned long long, ServerSays>& says, bool told) {
        if (!tells) return false;
        const auto afterSeconds = std::chrono::duration_cast<std::chrono::seconds>(timing.after).count();
        long long seconds = 0;
        std::string state;
        for (const auto& [id, said] : says) {
            if (said.command == "Sleep" || said.command == "Daemon") continue;
            if (side.readsRows && (said.state.empty() || sendsRows(said.state))) continue;
            if (said.seconds < seconds || (!state.empty() && said.seconds == seconds)) continue;
            seconds = said.seconds;
            state = !said.state.empty() ? said.state : (said.command.empty() ? "Query" : said.command);
        }
        if (!state.empty() && seconds >= afterSeconds) {
            observer.serverState(side.name + ": " + state, seconds);
            return true;
        }
        if (told) observer.serverState("", 0);
        return false;
    }

    // ---- The keeper: looks at the links, never waits on a server. ----

    void keep() {
        std::map<const db::LinkActivity*, LinkQuiet> quiet;
        std::optional<Clock::time_point> stopSeen;
        std::vector<const db::LinkActivity*> probed;
        do {
            const auto now = Clock::now();
            const auto links = group->links();
            std::map<const db::LinkActivity*, LinkQuiet> seen;
            std::chrono::milliseconds longest{0};
            for (const auto& link : links) {
                const LinkQuiet found = observe(*link, quiet[link.get()], now);
                if (found.waiting)
                    longest = std::max(longest, std::chrono::duration_cast<std::chrono::milliseconds>(now - found.since));
                seen[link.get()] = found;
            }
            quiet.swap(seen);
            ProcessAnswer answered;
            {
                std::lock_guard lock(mutex);
                askNow = longest >= std::min(timing.after, timing.silence / 2);
                answered = answer;
            }
            if (answered.unavailable) {
                // No second link: the system probes the links, so that a peer gone quiet shows.
                const unsigned every = static_cast<unsigned>(std::max<long long>(
                    1, std::chrono::duration_cast<std::chrono::seconds>(timing.silence).count() / 4));
                for (const auto& link : links)
                    if (std::find(probed.begin(), probed.end(), link.get()) == probed.end()) {
                        link->probeEvery(every);
                        probed.push_back(link.get());
                    }
            }
            if (stop && stop->requested()) {
                if (!stopSeen) {
                    stopSeen = now;
                    std::lock_guard lock(mutex);
                    stopping = true;
                    wake.notify_all();
                }
                // The statement is interrupted where the server can be asked; otherwise, or when that
                // does not end the wait, the socket goes.
                if (answered.unavailable || now - *stopSeen >= kStopGrace) shutWaiting(links);
                continue;
            }
            if (group->verdict()) {
                shutWaiting(links);
                continue;
            }
            for (const auto& link : links) {
                const LinkQuiet& q = quiet[link.get()];
                if (!q.waiting || now - q.since < timing.silence) continue;
                if (judge(*link, q.since, answered, now, timing.silence, kAskLimit) != Judgement::Dead) continue;
                const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(timing.silence).count();
                group->setVerdict(side.name + ": o servidor não responde há " + std::to_string(seconds) + " s");
                shutWaiting(links);
                break;
            }
        } while (pause(kLookEvery));
    }

    void shutWaiting(const std::vector<std::shared_ptr<db::LinkActivity>>& links) {
        for (const auto& link : links)
            if (link->waiting()) link->shutDown();
    }
};

ServerMonitor::ServerMonitor(db::Connection& server, RunObserver& observer, WatchTiming timing, WatchedSide side,
                             const StopRequest* stop)
    : impl_(std::make_unique<Impl>(server, observer, timing, std::move(side), stop)), server_(server) {
    db::LinkSettings settings = server.linkSettings();
    settings.group = impl_->group;
    server.setLinkSettings(std::move(settings));
    server.activity()->join(impl_->group);
    impl_->group->setWaker([impl = impl_.get()] {
        std::lock_guard lock(impl->mutex);
        impl->poked = true;
        impl->wake.notify_all();
    });
    impl_->asker.start([impl = impl_.get()] { impl->ask(); });
    impl_->keeper.start([impl = impl_.get()] { impl->keep(); });
}

ServerMonitor::~ServerMonitor() { static_cast<void>(stopThreads()); }

void ServerMonitor::finish() {
    if (const std::exception_ptr failure = stopThreads()) std::rethrow_exception(failure);
}

std::exception_ptr ServerMonitor::stopThreads() noexcept {
    if (impl_->stopped) return nullptr;
    impl_->stopped = true;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->ending = true;
        // The monitor's own link may be waiting on a server that does not answer.
        if (impl_->ownLink) impl_->ownLink->shutDown();
    }
    impl_->wake.notify_all();
    impl_->group->setWaker({});
    std::exception_ptr failure = impl_->keeper.finish();
    if (std::exception_ptr asked = impl_->asker.finish(); !failure) failure = asked;
    server_.activity()->leave();
    db::LinkSettings settings = server_.linkSettings();
    settings.group.reset();
    server_.setLinkSettings(std::move(settings));
    return failure;
}

}  // namespace conversion
