#pragma once
// What a server panel's Connect button does, for either panel: log the panel's connection in to
// its server with no database and list the company databases found there.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/WindowOps.h"
#include "db/Connection.h"
#include "db/Query.h"

namespace panels {

// The panel's fields as typed.
struct ServerFields {
    std::string host;
    std::string user;
    std::string password;
    std::string port;
};

// A database whose lowercased name begins with "emp".
bool isCompanyDatabase(std::string_view name);

// Disconnects the connection, stores the fields in it (database name empty) and, guarded, connects
// and runs "show databases" on listQuery. Returns the company databases in the server's order, or
// nullopt after a guarded failure, which the window's plain box has reported. A port text that is
// not an integer text is not guarded: its db::Error leaves for the general error report, with
// host, user and password already stored.
std::optional<std::vector<std::string>> connectServerPanel(db::Connection& connection, db::Query& listQuery,
                                                           const ServerFields& fields, app::WindowOps& window);

}  // namespace panels
