#pragma once
// What the system tells of a link's socket, for a watcher on another thread (db/posix, db/windows).
// Where a system has no figure, the answer says so (SocketProgress::known false).

#include <cstdint>

#include "db/LinkActivity.h"

namespace db {

// What tells this socket from a later one given the same number; 0 when unknown.
std::uint64_t socketIdentity(std::intptr_t socket);
SocketProgress socketProgress(std::intptr_t socket);
// Shuts the socket down both ways; its close then resets the connection.
void shutDownSocket(std::intptr_t socket);
// Keepalive probes on an idle socket every `seconds`, never giving the link up for them.
void probeSocket(std::intptr_t socket, unsigned seconds);

}  // namespace db
