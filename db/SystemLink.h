#pragma once
// What a link to a server on this machine, and the trusted certificates, mean on this system
// (db/posix, db/windows).

#include <string>

namespace db {

// The client library's protocol for a socket= address: a Unix socket, or on Windows a named pipe.
unsigned int localLinkProtocol();
// The local server's socket that "localhost" without a port means, as the MySQL clients take it:
// MYSQL_UNIX_PORT, else the client library's own default. Empty where "localhost" means TCP as any
// other host (Windows, whose clients reach a named pipe only when asked).
std::string defaultLocalSocket();
// Where the system keeps its trusted certificates, for VERIFY_CA without a CA of its own; null where
// the TLS library takes the system's own store by itself.
const char* systemCaPath();

}  // namespace db
