#pragma once
// One side of the console's run once the option files are read: the address it logs in to and
// shows, its TLS settings and the password the files give. The address's own values win; the
// files fill what it leaves out (the port, a socket for "localhost" without a port, the TLS
// settings). The address always names user and host, so the files' user and host are not used.

#include <optional>
#include <string>

#include "app/CommandLine.h"
#include "db/LinkSecurity.h"
#include "db/OptionFiles.h"

namespace app {

struct ConsoleSide {
    ServerAddress address;  // port and socket as the login uses them
    db::TlsSettings tls;
    std::optional<std::string> filePassword;
    bool fileAsksPassword = false;  // a bare "password" in the files
    std::optional<unsigned> netTimeout;  // the files' net-timeout
    bool lockSourceTables = false;  // the files' lock-source-tables (read for the source)
    std::optional<unsigned> jobs;  // the files' jobs
};

// Throws UsageError for a value from the files that cannot be used (a port, an ssl-mode).
ConsoleSide resolveConsoleSide(const ServerAddress& typed, const db::ClientOptions& files);

// "Origem user@host:port: <message>", the message without the database layer's "Erro SQL: ".
std::string sideMessage(const std::string& sideName, const ServerAddress& address, const std::string& message);

}  // namespace app
