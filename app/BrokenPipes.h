#pragma once
// Writing to a socket or a pipe whose other end has closed (a server gone in the middle of a
// statement, on a plain or a TLS link; a closed standard output) must never end the program
// without a word. On POSIX systems such a write raises SIGPIPE, whose default ends the process:
// both faces ignore it, process-wide, first thing at start-up, before any thread or link exists.
// The write then fails with EPIPE, and the client library reports the link as lost ("Erro SQL:
// ... gone away"), the run failing as any lost link fails it. The client library ignores SIGPIPE
// itself when it starts, and sends with MSG_NOSIGNAL on a plain link; TLS writes do not, and the
// program does not rely on what a library happens to do. Windows has no such signal.

namespace app {

void ignoreBrokenPipes();

}  // namespace app
