#pragma once
// How a server monitor tells a dead link from a busy one (conversion/ServerMonitor.h): a link the
// run waits on that has moved no bytes for a while is judged by what the server last said of it on
// the monitor's own link, or by the server's silence there too, or, with no such link, by its socket.

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "db/LinkActivity.h"

namespace conversion {

using MonitorClock = std::chrono::steady_clock;

// One row of the process list.
struct ServerSays {
    std::string command;
    std::string state;
    long long seconds = 0;
};

// What the monitor's own link has found out so far.
struct ProcessAnswer {
    std::optional<MonitorClock::time_point> answeredAt;  // the last process list
    std::map<unsigned long long, ServerSays> says;       // by server id
    std::optional<MonitorClock::time_point> askingSince;  // a login or a question under way
    std::optional<MonitorClock::time_point> troubleAt;    // the last one that lost its link
    bool unavailable = false;  // the server refuses the link, or shows no process list
};

// Since when a link has been waited on without a byte moving; `waiting` false while it is not.
struct LinkQuiet {
    bool waiting = false;
    std::uint64_t calls = 0;
    std::uint64_t moved = 0;
    MonitorClock::time_point since{};
};

LinkQuiet observe(db::LinkActivity& link, const LinkQuiet& before, MonitorClock::time_point now);

enum class Judgement { Busy, Dead, Unknown };

// A link quiet since `quietSince` for `silence` or more. askLimit: how long the monitor's own link
// may take to answer before the server is taken for one that does not answer.
Judgement judge(db::LinkActivity& link, MonitorClock::time_point quietSince, const ProcessAnswer& answer,
                MonitorClock::time_point now, std::chrono::milliseconds silence, std::chrono::milliseconds askLimit);

}  // namespace conversion
