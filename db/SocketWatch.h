#pragma once
// What the system tells of a link's socket, for a watcher on another thread (db/posix, db/windows).
// Where a system has no figure, the answer says so (SocketProgress::known false).

#include <cstdint>

#include "db/LinkActivity.h"

namespace db {

// A handle of the watcher's own on the link's socket: the client library closes its own when a link
// fails, and the number may then be another socket's; the watcher's stays this socket's until let go.
std::intptr_t watchSocket(std::intptr_t socket);
void unwatchSocket(std::intptr_t watched);
SocketProgress socketProgress(std::intptr_t socket);
// Shuts the socket down both ways; its close then resets the connection.
void shutDownSocket(std::intptr_t socket);
// Keepalive probes on an idle socket every `seconds`, never giving the link up for them.
void probeSocket(std::intptr_t socket, unsigned seconds);

}  // namespace db
