#include "db/SystemLink.h"

#include <mysql.h>

namespace db {

unsigned int localLinkProtocol() { return MYSQL_PROTOCOL_SOCKET; }

// Debian's.
const char* systemCaPath() { return "/etc/ssl/certs"; }

}  // namespace db
