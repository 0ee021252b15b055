#pragma once
// One server and database as the run's record names it: the panel's fields, or the command line's
// address. Both faces write it the same way.

#include <optional>
#include <string>

#include "db/OptionFiles.h"

namespace app {

// One side, as its panel would hold it.
struct ServerAddress {
    std::string user;
    std::string host;
    std::string port;  // as typed; read as the panels read theirs (0 or none means 3306)
    std::string database;
    std::optional<std::string> password;  // the address's own; shown nowhere
    // The address's ?OPTION=VALUE settings: ssl-mode, ssl-ca, ssl-capath, ssl-cert, ssl-key, socket.
    db::ClientOptions options;
    bool askPassword = false;  // ?password: asked on the terminal before the login
};

// "user@host:port/database", the port as the connection uses it; no password ever. A socket's
// side: "user@localhost/database (socket PATH)".
std::string addressText(const ServerAddress& address);
// "user@host:port", or "user@localhost (socket PATH)".
std::string serverText(const ServerAddress& address);

}  // namespace app
