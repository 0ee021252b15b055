#pragma once
// Plain blocking sockets on 127.0.0.1 for the suites' own listeners and proxies.

#include <cstddef>

namespace testsupport {

// Listens on an ephemeral port of 127.0.0.1 (set in `port`); throws std::runtime_error naming `who`.
int listenOnLoopback(int& port, const char* who);
// A connection to 127.0.0.1:port, or -1.
int connectToLoopback(int port);
// Whole buffers, retried on EINTR; false once the peer is gone.
bool writeAll(int fd, const char* data, std::size_t size);
bool readAll(int fd, char* data, std::size_t size);
void closeQuietly(int fd);

}  // namespace testsupport

#include <functional>
#include <memory>

namespace testsupport {

// Takes connections on an ephemeral port of 127.0.0.1, each served on a thread of its own, until it
// goes away; the serving threads poll stopSignal(), which becomes readable then, and are joined.
class LoopbackAcceptor {
public:
    // serve(client) owns the client's socket. who names the acceptor in its failures.
    LoopbackAcceptor(const char* who, std::function<void(int client)> serve);
    ~LoopbackAcceptor();  // stop(), then the threads joined and the sockets closed
    LoopbackAcceptor(const LoopbackAcceptor&) = delete;
    LoopbackAcceptor& operator=(const LoopbackAcceptor&) = delete;

    int port() const;
    int stopSignal() const;  // a descriptor to poll for POLLIN
    void stop();             // no more connections; stopSignal() readable

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace testsupport
