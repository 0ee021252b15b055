#pragma once
// What a server panel's Connect button does, for either panel: log the panel's connection in to
// its server with no database and list the company databases found there. The window (or the
// console) decides how a failure is shown.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/OptionFiles.h"
#include "db/Query.h"

namespace panels {

// The panel's fields as typed.
struct ServerFields {
    std::string host;
    std::string user;
    std::string password;
    std::string port;
    // Not on the window: a socket instead of host and port, and the TLS settings.
    std::string socket{};
    db::TlsSettings tls{};
};

// The login or the listing failed; what() is the database layer's text.
class ConnectFailure : public std::runtime_error {
public:
    explicit ConnectFailure(const std::string& what, unsigned int number = 0)
        : std::runtime_error(what), number_(number) {}
    // The server's (or the client library's) error number; 0 when neither gave one.
    unsigned int number() const { return number_; }

private:
    unsigned int number_;
};

// A database whose lowercased name begins with "emp".
bool isCompanyDatabase(std::string_view name);

// A port as typed: an integer text (decimal or hexadecimal) from 0 to 65535, 0 meaning 3306.
// Anything else throws "'<text>' is not a valid integer value" or "'<text>' não é um número de porta válido".
std::int32_t parsePort(const std::string& text);

// The fields with what the option files give the side ("source" or "destination"): the password
// when the field is empty, and the TLS settings (PREFERRED unless they say otherwise). Host, user
// and port stay as typed, but for "localhost" with the port left empty: the local server's socket
// (the files', else the usual one; on Linux). A file that cannot be used throws ConnectFailure
// saying why.
ServerFields withOptionFiles(ServerFields typed, const std::string& side, const db::OptionFileChoice& choice = {});

// The host, user and port a panel starts with: the option files' for the side (and MYSQL_HOST and
// MYSQL_TCP_PORT below them) where they give one, else the defaults. Never a password: the panel's
// password field starts empty, and Connect takes a stored one from the files. A file that cannot
// be used leaves the defaults; Connect then says why.
ServerFields startingFields(ServerFields defaults, const std::string& side, const db::OptionFileChoice& choice = {});

// Stores the fields in the connection (database name empty) after disconnecting it; a bad port
// throws as parsePort does, with host, user and password already stored. Then connects and runs
// "show databases" on listQuery: the company databases in the server's order, or ConnectFailure.
std::vector<std::string> connectServerPanel(db::Connection& connection, db::Query& listQuery,
                                            const ServerFields& fields);

// The text of the plain box that reports a ConnectFailure.
std::string connectFailureText(const std::string& message);

}  // namespace panels
