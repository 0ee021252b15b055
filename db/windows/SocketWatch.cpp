#include "db/SocketWatch.h"

#include <winsock2.h>

namespace db {

// A SOCKET handle is not handed out again while the link holds it: the handle tells it.
std::uint64_t socketIdentity(std::intptr_t socket) { return static_cast<std::uint64_t>(socket); }

// Windows gives no figures of a socket's traffic that every version has: a watcher without a
// second link to ask cannot tell a busy server from a dead link, and leaves the link alone.
SocketProgress socketProgress(std::intptr_t) { return {}; }

void shutDownSocket(std::intptr_t socket) { ::shutdown(static_cast<SOCKET>(socket), SD_BOTH); }

void probeSocket(std::intptr_t, unsigned) {}

}  // namespace db
