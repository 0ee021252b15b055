#pragma once
// Everything a login needs, in one value: each link of the program (the query link, a row
// stream's own link, a server monitor's) is made from one of these by db/LinkSetup.

#include <cstdint>
#include <memory>
#include <string>

#include "db/LinkSecurity.h"

namespace db {

class LinkGroup;

// Which of the run's two servers a link talks to, so that a failure on it can say so.
enum class LinkSide { Unnamed, Source, Destination };

struct LinkSettings {
    std::string host;
    std::int32_t port = 0;  // 0: the server's usual port, 3306
    std::string user;
    std::string password;
    std::string database;  // empty: no default database
    std::string socket;    // a Unix socket's path: used instead of host and port
    TlsSettings tls;
    // How long a login may wait for the server (0: the client library's default). A server that
    // never answers must not hold the operator for ever. A statement that a working server is
    // still executing is never cut, so there is no read or write timeout.
    unsigned int connectTimeoutSeconds = 15;
    // Only for a watcher's own link, which must never hang: how long one read or write may wait.
    unsigned int ioTimeoutSeconds = 0;
    // The run's links on this server, which every link made from these settings joins (db/LinkActivity.h).
    std::shared_ptr<LinkGroup> group;
    LinkSide side = LinkSide::Unnamed;
};

}  // namespace db
