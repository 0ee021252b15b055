#pragma once
// What the server says it is doing for the run's links while one of their statements takes long. A
// MyISAM table on a full disk makes the server wait "for someone to free space", another client's
// lock keeps it "Waiting for table metadata lock"; the busy link cannot ask, so a thread of its own
// asks the server's process list about the watched links over a link of its own, once a second.
// A statement that has taken `after` or more is told to the observer with its side and the
// server's state ("Destino: Waiting for table metadata lock") and seconds, again as they change,
// and its end as an empty state. A source's statement that is only sending its rows ("Writing to
// net" while the copy has enough read ahead, "Sending data") is reading as it should, not waiting:
// the watch of a side that reads says nothing of it.
//
// The watch is only an aid: a link of its own that cannot log in, or a process list the server will
// not show, leaves the run as it was.

#include <chrono>
#include <memory>
#include <string>

#include "conversion/RunObserver.h"
#include "db/Connection.h"

namespace conversion {

struct WatchTiming {
    std::chrono::milliseconds after{3000};  // a statement is told once it has lasted this long
    std::chrono::milliseconds every{1000};  // how often the server is asked
};

// Whose links a watch watches: the name its states go under, and whether the side's statements
// send rows to the copy (the source), whose streaming is then no wait.
struct WatchedSide {
    std::string name;  // "Destino", "Origem"
    bool readsRows = false;
};

class StatementWatch {
public:
    // Logs in where `server` is logged in, on its own thread. observer: takes serverState() from
    // that thread (see RunObserver::serverStateFromAnyThread).
    StatementWatch(const db::Connection& server, RunObserver& observer, WatchTiming timing, WatchedSide side);
    ~StatementWatch();  // stops the thread, telling the end of a statement it has told
    StatementWatch(const StatementWatch&) = delete;
    StatementWatch& operator=(const StatementWatch&) = delete;

    // Watches another of the run's links on that server, by its connection id (0: none).
    void watch(unsigned long long connectionId);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The server's id for the link (CONNECTION_ID()).
unsigned long long connectionIdOf(db::Connection& connection);

}  // namespace conversion
