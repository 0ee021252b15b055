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
