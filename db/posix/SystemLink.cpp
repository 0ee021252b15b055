/*
 * Linux answers for local links: a Unix socket, whose default path is MYSQL_UNIX_PORT when set and
 * non-empty, else the client library's built-in default.
 */
#include "db/SystemLink.h"

#include <mysql.h>

#include <cstdlib>

namespace db {

unsigned int localLinkProtocol() { return MYSQL_PROTOCOL_SOCKET; }

std::string defaultLocalSocket() {
    if (const char* socket = std::getenv("MYSQL_UNIX_PORT"); socket && *socket) return socket;
    return MARIADB_UNIX_ADDR;
}

// Debian's.
const char* systemCaPath() { return "/etc/ssl/certs"; }

}  // namespace db
