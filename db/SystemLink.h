#pragma once
// What a link to a server on this machine, and the trusted certificates, mean on this system
// (db/posix, db/windows).

namespace db {

// The client library's protocol for a socket= address: a Unix socket, or on Windows a named pipe.
unsigned int localLinkProtocol();
// Where the system keeps its trusted certificates, for VERIFY_CA without a CA of its own; null where
// the TLS library takes the system's own store by itself.
const char* systemCaPath();

}  // namespace db
