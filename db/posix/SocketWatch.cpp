#include "db/SocketWatch.h"

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>

namespace db {

std::intptr_t watchSocket(std::intptr_t socket) {
    return socket < 0 ? -1 : ::fcntl(static_cast<int>(socket), F_DUPFD_CLOEXEC, 0);
}

void unwatchSocket(std::intptr_t watched) {
    if (watched >= 0) ::close(static_cast<int>(watched));
}

SocketProgress socketProgress(std::intptr_t socket) {
    const int fd = static_cast<int>(socket);
    SocketProgress progress;
    struct tcp_info info {};
    socklen_t length = sizeof info;
    // A local (Unix) socket has no TCP figures: only what waits in its queue.
    if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &length) == 0 &&
        length >= offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received) {
        progress.known = true;
        progress.moved = info.tcpi_bytes_acked + info.tcpi_bytes_received;
        progress.sinceAckMs = info.tcpi_last_ack_recv;
    }
    int queued = 0;
    if (::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0) progress.waitingToGo = static_cast<std::uint64_t>(queued);
    return progress;
}

void shutDownSocket(std::intptr_t socket) {
    // Its close resets the connection: a server blocked sending to a reader that stopped reading
    // would otherwise wait out the orphaned socket's probes, holding what its statement holds.
    const linger abort{1, 0};
    ::setsockopt(static_cast<int>(socket), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::shutdown(static_cast<int>(socket), SHUT_RDWR);
}

void probeSocket(std::intptr_t socket, unsigned seconds) {
    const int fd = static_cast<int>(socket);
    int on = 1;
    int every = static_cast<int>(seconds < 1 ? 1 : seconds);
    int count = 127;  // the most the system takes: the watcher decides long before
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &every, sizeof every);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &every, sizeof every);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &count, sizeof count);
}

}  // namespace db
