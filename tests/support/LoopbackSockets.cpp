#include "tests/support/LoopbackSockets.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

// The address is zero-initialised, so port 0 is bound and the kernel picks an ephemeral port,
// which getsockname reads back into `port`.
int listenOnLoopback(int& port, const char* who) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error(std::string(who) + ": no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        throw std::runtime_error(std::string(who) + ": cannot listen on 127.0.0.1");
    }
    port = ntohs(address.sin_port);
    return fd;
}

int connectToLoopback(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        // MSG_NOSIGNAL turns a send to a closed peer into an error return, so the function returns
        // false instead of the process getting SIGPIPE.
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

bool readAll(int fd, char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t got = ::recv(fd, data, size, 0);
        if (got < 0 && errno == EINTR) continue;
        // A recv of 0 means the peer closed before `size` bytes came; any bytes already read stay
        // in `data`.
        if (got <= 0) return false;
        data += got;
        size -= static_cast<std::size_t>(got);
    }
    return true;
}

void closeQuietly(int fd) {
    if (fd >= 0) ::close(fd);
}

struct LoopbackAcceptor::State {
    std::function<void(int)> serve;
    int port = 0;
    int listener = -1;
    int stop[2] = {-1, -1};
    std::once_flag stopped;
    std::thread acceptor;
    std::mutex mutex;
    std::vector<std::thread> served;  // under mutex

    void acceptLoop() {
        for (;;) {
            pollfd fds[2] = {{listener, POLLIN, 0}, {stop[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (fds[1].revents) return;
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            // A failed accept is skipped and the loop goes on listening.
            if (client < 0) continue;
            std::lock_guard<std::mutex> lock(mutex);
            // The thread is kept in served, under the mutex, so the destructor can join it.
            served.emplace_back([this, client] { serve(client); });
        }
    }
};

LoopbackAcceptor::LoopbackAcceptor(const char* who, std::function<void(int client)> serve)
    : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.serve = std::move(serve);
    if (::pipe2(s.stop, O_CLOEXEC) != 0) throw std::runtime_error(std::string(who) + ": no pipe");
    try {
        s.listener = listenOnLoopback(s.port, who);
    } catch (...) {
        closeQuietly(s.stop[0]);
        closeQuietly(s.stop[1]);
        throw;
    }
    s.acceptor = std::thread([&s] { s.acceptLoop(); });
}

LoopbackAcceptor::~LoopbackAcceptor() {
    State& s = *state_;
    stop();
    // Once the accept thread is joined, served no longer grows, so the swap below takes every
    // serving thread.
    s.acceptor.join();
    std::vector<std::thread> served;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        served.swap(s.served);
    }
    for (std::thread& thread : served) thread.join();
    closeQuietly(s.listener);
    closeQuietly(s.stop[0]);
    closeQuietly(s.stop[1]);
}

int LoopbackAcceptor::port() const { return state_->port; }

int LoopbackAcceptor::stopSignal() const { return state_->stop[0]; }

void LoopbackAcceptor::stop() {
    State& s = *state_;
    // call_once makes repeated stop() calls, the destructor's included, write only one byte.
    // Nobody reads that byte, so stopSignal() stays readable for every poller.
    std::call_once(s.stopped, [&s] {
        const char byte = 0;
        (void)!::write(s.stop[1], &byte, 1);
    });
}

}  // namespace testsupport
