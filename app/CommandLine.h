#pragma once
// The console face's arguments:
//   conversor --source USER@HOST[:PORT]/DATABASE[?OPTION=VALUE&...] --destination ...
//             [--delete] [--report FILE] [--plan] [--defaults-file FILE | --no-defaults]
//   conversor --help | --version
// Passwords never come from here (see Passwords.h).

#include <stdexcept>
#include <string>
#include <vector>

#include "db/OptionFiles.h"

namespace app {

// One side, as its panel would hold it.
struct ServerAddress {
    std::string user;
    std::string host;
    std::string port;  // as typed; read as the panels read theirs (0 or none means 3306)
    std::string database;
    // The address's ?OPTION=VALUE settings: ssl-mode, ssl-ca, ssl-capath, ssl-cert, ssl-key, socket.
    db::ClientOptions options;
};

// "user@host:port/database", the port as the connection uses it; no password ever. A socket's
// side: "user@localhost/database (socket PATH)".
std::string addressText(const ServerAddress& address);
// "user@host:port", or "user@localhost (socket PATH)".
std::string serverText(const ServerAddress& address);

struct ConsoleOptions {
    ServerAddress source;
    ServerAddress destination;
    bool deleteFirst = false;  // "Apagar dados ao importar"
    std::string reportFile;    // empty: no report
    bool plan = false;
    bool help = false;
    bool version = false;
    db::OptionFileChoice optionFiles;  // --defaults-file FILE, --no-defaults
};

// What() says what is wrong with the arguments, in a few words.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The arguments without the program's name. Options take their value as the next argument or
// after "=". A port that is not a port is an argument error here, before anything connects.
ConsoleOptions parseCommandLine(const std::vector<std::string>& arguments);

// USER@HOST[:PORT]/DATABASE[?OPTION=VALUE&...]. Host and port hold neither "@" nor "/", so the
// user (which may hold an "@") ends at the first "@" with no other "@" before the next "/"; the
// database is all after that "/" up to a "?"; the port follows the host's last ":"; an IPv6 host
// goes in brackets. Option values may be %-encoded. An unknown option or a bad value is refused.
ServerAddress parseServerAddress(const std::string& text);

const char* usageText();

}  // namespace app
