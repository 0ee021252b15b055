#pragma once
// What every link of the program gets before and right after its login, in one place, so the
// query link and a stream's own link are made alike. Used by db/ only; mysql.h stays out.

#include <optional>
#include <string>

#include "db/LinkSecurity.h"

struct st_mysql;

namespace db {

// Where and how a login goes besides user and password.
struct LinkTarget {
    std::string host;
    unsigned int port = 3306;
    std::string socket;  // a Unix socket's path: used instead of host and port
    TlsSettings tls;
};

// Pre-login options: TCP to host:port, or the socket; the TLS mode's options; no local files.
void applyLinkOptions(st_mysql* link, const LinkTarget& target);
// The host and socket arguments of mysql_real_connect for the target.
const char* loginHost(const LinkTarget& target);
const char* loginSocket(const LinkTarget& target);

// A refused login's text: the client library's, said plainly when a certificate failed its check.
std::string loginFailureText(st_mysql* link, const std::string& clientText);

// After the login: the link's encryption, nullopt when it goes in the clear.
std::optional<LinkEncryption> encryptionOf(st_mysql* link);
// A mode that requires encryption refuses a link that went in the clear (the client library falls
// back to a plain link when the server offers no TLS and no certificate check was asked for).
// Returns the refusal's text, empty when the link may be used.
std::string encryptionRefusal(st_mysql* link, const LinkTarget& target);

}  // namespace db
