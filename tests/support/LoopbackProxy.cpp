#include "tests/support/LoopbackProxy.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/LoopbackSockets.h"

namespace testsupport {

namespace {

constexpr unsigned char kComQuery = 3;

std::size_t packetLength(const std::string& buffer) {
    return static_cast<unsigned char>(buffer[0]) | static_cast<std::size_t>(static_cast<unsigned char>(buffer[1])) << 8 |
           static_cast<std::size_t>(static_cast<unsigned char>(buffer[2])) << 16;
}

// Whether a whole client packet (header included) is a COMMIT statement.
bool isCommit(const std::string& packet) {
    if (packet.size() < 5 || static_cast<unsigned char>(packet[4]) != kComQuery) return false;
    std::size_t at = 5;
    while (at < packet.size() && std::isspace(static_cast<unsigned char>(packet[at]))) ++at;
    static const std::string word = "commit";
    if (packet.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(packet[at + i])) != word[i]) return false;
    return at + word.size() == packet.size() || !std::isalnum(static_cast<unsigned char>(packet[at + word.size()]));
}

constexpr unsigned char kErrorPacket = 0xFF;

// A server packet (header included) without its error text: the marker, the number, and "#" with
// the SQLSTATE when it has one. Every other packet as it is: no row or answer starts with 0xFF.
std::string withoutErrorText(const std::string& packet) {
    if (packet.size() < 7 || static_cast<unsigned char>(packet[4]) != kErrorPacket) return packet;
    std::string payload = packet.substr(4, 3);
    if (packet.size() >= 13 && packet[7] == '#') payload += packet.substr(7, 6);
    std::string out;
    out += static_cast<char>(payload.size() & 0xFF);
    out += static_cast<char>((payload.size() >> 8) & 0xFF);
    out += static_cast<char>((payload.size() >> 16) & 0xFF);
    out += packet[3];  // the sequence number
    return out + payload;
}

}  // namespace

struct LoopbackProxy::State {
    int serverPort = 0;
    ProxyTraffic traffic = ProxyTraffic::Packets;
    std::atomic<int> connections{0};
    std::atomic<std::size_t> cutAfter{0};  // 0: no cut
    std::atomic<int> cuts{0};
    std::atomic<bool> commitDropped{false};
    std::mutex mutex;
    std::condition_variable changed;  // silence or the watch for a COMMIT changed
    bool silent = false;              // under mutex
    bool dropAfterCommit = false;     // under mutex
    bool stopping = false;            // under mutex
    std::optional<LoopbackAcceptor> acceptor;  // last: its threads use the rest

    // Holds the calling thread while the proxy is silent; false once it is going away.
    bool waitWhileSilent() {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [this] { return !silent || stopping; });
        return !stopping;
    }

    void forward(int client) {
        ++connections;
        if (!waitWhileSilent()) {
            closeQuietly(client);
            return;
        }
        // A small window on a connection to be cut: what the client has sent, the proxy has
        // nearly all read, so a client with a statement larger than its own send buffer still
        // writes when the cut comes.
        if (cutAfter != 0) {
            const int bytes = 16384;
            ::setsockopt(client, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
        }
        const int server = connectToLoopback(serverPort);
        if (server >= 0) pump(client, server);
        closeQuietly(server);
        closeQuietly(client);
    }

    // Bytes both ways until either side closes. The client's side goes by whole packets, so that a
    // COMMIT can be told, unless the links are encrypted; the server's goes as it comes, or by
    // whole packets when its refusals lose their text.
    void pump(int client, int server) {
        char buffer[65536];
        std::string pending;  // the client's bytes not yet forwarded: an incomplete packet
        std::string serverPending;  // the same of the server's, when it goes by packets
        std::size_t clientSent = 0;
        for (;;) {
            if (!waitWhileSilent()) return;
            pollfd fds[3] = {{client, POLLIN, 0}, {server, POLLIN, 0}, {acceptor->stopSignal(), POLLIN, 0}};
            // A short poll: a silence asked meanwhile is kept within a tenth of a second.
            const int ready = ::poll(fds, 3, 100);
            if (ready < 0 && errno != EINTR) return;
            if (ready <= 0) continue;
            if (fds[2].revents) return;
            {
                std::lock_guard<std::mutex> lock(mutex);
                if (silent) continue;
            }
            if (fds[1].revents) {
                const ssize_t got = ::recv(server, buffer, sizeof buffer, 0);
                if (got == 0 || (got < 0 && errno != EINTR)) return;
                if (got > 0 && traffic != ProxyTraffic::RefusalsWithoutText &&
                    !writeAll(client, buffer, static_cast<std::size_t>(got)))
                    return;
                if (got > 0 && traffic == ProxyTraffic::RefusalsWithoutText) {
                    serverPending.append(buffer, static_cast<std::size_t>(got));
                    while (serverPending.size() >= 4 && serverPending.size() >= 4 + packetLength(serverPending)) {
                        const std::size_t size = 4 + packetLength(serverPending);
                        const std::string packet = withoutErrorText(serverPending.substr(0, size));
                        serverPending.erase(0, size);
                        if (!writeAll(client, packet.data(), packet.size())) return;
                    }
                }
            }
            if (fds[0].revents) {
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got == 0 || (got < 0 && errno != EINTR)) return;
                if (got <= 0) continue;
                clientSent += static_cast<std::size_t>(got);
                if (const std::size_t limit = cutAfter; limit != 0 && clientSent > limit) {
                    // What the client sends next meets a closed socket.
                    ++cuts;
                    ::shutdown(client, SHUT_WR);
                    ::shutdown(server, SHUT_RDWR);
                    return;
                }
                if (traffic == ProxyTraffic::Encrypted) {
                    if (!writeAll(server, buffer, static_cast<std::size_t>(got))) return;
                    continue;
                }
                pending.append(buffer, static_cast<std::size_t>(got));
                while (pending.size() >= 4 && pending.size() >= 4 + packetLength(pending)) {
                    const std::size_t size = 4 + packetLength(pending);
                    const std::string packet = pending.substr(0, size);
                    pending.erase(0, size);
                    if (!writeAll(server, packet.data(), packet.size())) return;
                    if (isCommit(packet) && takeCommitDrop()) {
                        ::shutdown(client, SHUT_RDWR);
                        ::shutdown(server, SHUT_WR);
                        return;
                    }
                }
            }
        }
    }

    bool takeCommitDrop() {
        std::lock_guard<std::mutex> lock(mutex);
        if (!dropAfterCommit) return false;
        dropAfterCommit = false;
        commitDropped = true;
        return true;
    }

    void setSilent(bool value) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            silent = value;
        }
        changed.notify_all();
    }
};

LoopbackProxy::LoopbackProxy(int serverPort, ProxyTraffic traffic) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.serverPort = serverPort;
    s.traffic = traffic;
    s.acceptor.emplace("LoopbackProxy", [&s](int client) { s.forward(client); });
}

LoopbackProxy::~LoopbackProxy() {
    State& s = *state_;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        s.stopping = true;
    }
    s.changed.notify_all();
    s.acceptor.reset();
}

int LoopbackProxy::port() const { return state_->acceptor->port(); }

void LoopbackProxy::goSilent() { state_->setSilent(true); }

void LoopbackProxy::resume() { state_->setSilent(false); }

void LoopbackProxy::dropAfterNextCommit() {
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->dropAfterCommit = true;
}

bool LoopbackProxy::commitDropped() const { return state_->commitDropped; }

void LoopbackProxy::cutWhenAClientHasSent(std::size_t bytes) { state_->cutAfter = bytes; }

int LoopbackProxy::cuts() const { return state_->cuts; }

int LoopbackProxy::connections() const { return state_->connections; }

}  // namespace testsupport
