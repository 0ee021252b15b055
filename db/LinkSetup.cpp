#include "db/LinkSetup.h"

#include <errmsg.h>
#include <mysql.h>

#include "values/Text.h"

namespace db {

namespace {

// Where Debian keeps the system's trusted certificates, for VERIFY_CA without a CA of its own.
constexpr const char* kSystemCaPath = "/etc/ssl/certs";

bool encryptionRequired(SslMode mode) { return mode != SslMode::Disabled && mode != SslMode::Preferred; }

void setText(st_mysql* link, mysql_option option, const std::string& value) {
    if (!value.empty()) mysql_options(link, option, value.c_str());
}

}  // namespace

void applyLinkOptions(st_mysql* link, const LinkTarget& target) {
    // The window's "localhost" plus a port means that TCP port, never the local socket.
    unsigned int protocol = target.socket.empty() ? MYSQL_PROTOCOL_TCP : MYSQL_PROTOCOL_SOCKET;
    mysql_options(link, MYSQL_OPT_PROTOCOL, &protocol);
    // A server must never be able to make the client send local files.
    unsigned int localInfile = 0;
    mysql_options(link, MYSQL_OPT_LOCAL_INFILE, &localInfile);

    const TlsSettings& tls = target.tls;
    // A CA alone turns TLS on in the client library, so DISABLED sets none of them.
    if (tls.mode == SslMode::Disabled) return;
    // This client library (Connector/C 3.3) takes "enforce" as "use TLS when the server offers it"
    // and falls back to a plain link otherwise; a mode that requires TLS is checked after the login.
    my_bool on = 1;
    mysql_options(link, MYSQL_OPT_SSL_ENFORCE, &on);
    // The name check; the chain is checked whenever a CA is given.
    if (tls.mode == SslMode::VerifyIdentity) mysql_options(link, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    setText(link, MYSQL_OPT_SSL_CA, tls.ca);
    setText(link, MYSQL_OPT_SSL_CAPATH, tls.caPath);
    if (tls.mode == SslMode::VerifyCa && tls.ca.empty() && tls.caPath.empty())
        mysql_options(link, MYSQL_OPT_SSL_CAPATH, kSystemCaPath);
    setText(link, MYSQL_OPT_SSL_CERT, tls.cert);
    setText(link, MYSQL_OPT_SSL_KEY, tls.key);
}

const char* loginHost(const LinkTarget& target) { return target.socket.empty() ? target.host.c_str() : "localhost"; }

const char* loginSocket(const LinkTarget& target) { return target.socket.empty() ? nullptr : target.socket.c_str(); }

std::string loginFailureText(st_mysql* link, const std::string& clientText) {
    const bool certificate = values::lowercase(clientText).find("certificate") != std::string::npos;
    if (mysql_errno(link) == CR_SSL_CONNECTION_ERROR && certificate)
        return "O certificado do servidor não pôde ser verificado (" + clientText + ")";
    return clientText;
}

std::optional<LinkEncryption> encryptionOf(st_mysql* link) {
    const char* cipher = mysql_get_ssl_cipher(link);
    if (!cipher) return std::nullopt;
    const char* version = nullptr;
    mariadb_get_infov(link, MARIADB_CONNECTION_TLS_VERSION, &version);
    return LinkEncryption{version ? version : "", cipher};
}

std::string encryptionRefusal(st_mysql* link, const LinkTarget& target) {
    if (!encryptionRequired(target.tls.mode) || encryptionOf(link)) return std::string();
    return std::string("O servidor não oferece TLS, que ssl-mode=") + sslModeName(target.tls.mode) + " exige";
}

}  // namespace db
