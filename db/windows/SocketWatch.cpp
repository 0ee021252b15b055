#include "db/SocketWatch.h"

#include <winsock2.h>

namespace db {

// A SOCKET handle is not handed out again at once as a file number is: the link's own serves.
std::intptr_t watchSocket(std::intptr_t socket) { return socket; }

void unwatchSocket(std::intptr_t) {}

// Windows gives no figures of a socket's traffic that every version has: a watcher without a
// second link to ask cannot tell a busy server from a dead link, and leaves the link alone.
SocketProgress socketProgress(std::intptr_t) { return {}; }

void shutDownSocket(std::intptr_t socket) {
    // Its close resets the connection, so that the server lets go of the statement at once.
    const linger abort{1, 0};
    ::setsockopt(static_cast<SOCKET>(socket), SOL_SOCKET, SO_LINGER, reinterpret_cast<const char*>(&abort), sizeof abort);
    ::shutdown(static_cast<SOCKET>(socket), SD_BOTH);
}

void probeSocket(std::intptr_t, unsigned) {}

}  // namespace db
