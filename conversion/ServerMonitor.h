#pragma once
// One watcher per server for every link the run has on it: the query link, and every link made
// from its settings while the monitor lives (a row stream's, a lane's, the snapshot's lock link),
// each of which joins it as it logs in (db/LinkActivity.h).
//
// - Waits. A busy link cannot ask what the server does for it, so the monitor asks the process
//   list over a link of its own: a statement that has taken `after` or more is told to the
//   observer with its side and the server's state ("Destino: Waiting for table metadata lock") and
//   seconds, again as they change, and its end as an empty state. A source's statement that only
//   sends its rows is no wait (see WatchedSide).
// - A stop. Once asked, each of the links' statements is interrupted (KILL QUERY, again every
//   little while, since a statement may start just after), and a link still waited on a moment
//   later has its socket shut down: nothing the links do holds a stop. A link whose owner asks for
//   it (db::LinkActivity::askInterrupt: a count nobody waits for any more) has its statement
//   interrupted the same way, again until the owner takes the request back.
// - Liveness. A link that moves no bytes while the run waits on it for `silence` ends the run
//   ("Destino: o servidor não responde há 60 s"), unless the server says it is working for it (a
//   long delete, a lock wait, a full disk): the process list, asked on the monitor's link; a server
//   that answers there neither is taken as gone. Without a link of its own (an account with few
//   connections) the link's socket tells: bytes the server does not take, or a peer that no longer
//   answers the system's probes.
//
// The monitor's link is an aid: a server that refuses it (max_user_connections) leaves the run
// going without the waits shown, which is said once; a stop then shuts the sockets down at once.

#include <chrono>
#include <exception>
#include <memory>
#include <string>

#include "conversion/RunObserver.h"
#include "conversion/StopRequest.h"
#include "db/Connection.h"

namespace conversion {

struct WatchTiming {
    std::chrono::milliseconds after{3000};  // a statement is told once it has lasted this long
    std::chrono::milliseconds every{1000};  // how often the server is asked
    std::chrono::milliseconds silence{60000};  // a link waited on that moves nothing this long is dead
};

// Whose links a monitor watches: the name its states go under, and whether the side's statements
// send rows to the copy (the source), whose streaming is then no wait.
struct WatchedSide {
    std::string name;  // "Destino", "Origem"
    bool readsRows = false;
};

class ServerMonitor {
public:
    // server: the run's link on that server, logged in; its settings carry the monitor's group for
    // as long as the monitor lives. observer: serverState() and the one line of what the run goes
    // without, from the monitor's threads, only when it takes them from any thread
    // (RunObserver::serverStateFromAnyThread). stop: null, never asked.
    ServerMonitor(db::Connection& server, RunObserver& observer, WatchTiming timing, WatchedSide side,
                  const StopRequest* stop);
    // Stops its threads, telling the end of a wait it has told, and drops what one of them threw:
    // it runs when the run ends, on a failure of its own too.
    ~ServerMonitor();
    ServerMonitor(const ServerMonitor&) = delete;
    ServerMonitor& operator=(const ServerMonitor&) = delete;

    // The run's end: stops its threads as the destructor does, and throws here, on the owner's
    // thread, what one of them threw (a monitor that failed has not watched the rest of the run).
    void finish();

private:
    std::exception_ptr stopThreads() noexcept;

    struct Impl;
    std::unique_ptr<Impl> impl_;
    db::Connection& server_;
};

}  // namespace conversion
