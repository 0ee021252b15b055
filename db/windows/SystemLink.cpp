#include "db/SystemLink.h"

#include <mysql.h>

namespace db {

// As the MySQL clients take --socket on Windows: the name of the server's named pipe.
unsigned int localLinkProtocol() { return MYSQL_PROTOCOL_PIPE; }

// The MySQL clients on Windows take "localhost" as TCP unless a pipe is named.
std::string defaultLocalSocket() { return std::string(); }

// Schannel checks against the Windows certificate store when no CA is given.
const char* systemCaPath() { return nullptr; }

}  // namespace db
