#include "db/LinkSetup.h"

#include <errmsg.h>
#include <mysql.h>

#include "db/ClientFailure.h"
#include "db/LinkSession.h"
#include "db/SystemLink.h"
#include "values/Text.h"

namespace db {

namespace {

const char* const kNoLogin = "Não foi possível conectar ao servidor SQL";

bool encryptionRequired(SslMode mode) { return mode != SslMode::Disabled && mode != SslMode::Preferred; }

void setText(st_mysql* link, mysql_option option, const std::string& value) {
    if (!value.empty()) mysql_options(link, option, value.c_str());
}

// Pre-login options: the connect timeout; TCP to host:port, or the socket; the TLS mode's options;
// no local files.
void applyLinkOptions(st_mysql* link, const LinkSettings& target) {
    const unsigned int connectTimeout = target.connectTimeoutSeconds;
    mysql_options(link, MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    if (const unsigned int io = target.ioTimeoutSeconds; io > 0) {
        mysql_options(link, MYSQL_OPT_READ_TIMEOUT, &io);
        mysql_options(link, MYSQL_OPT_WRITE_TIMEOUT, &io);
    }
    // The window's "localhost" plus a port means that TCP port, never the local socket.
    unsigned int protocol = target.socket.empty() ? static_cast<unsigned int>(MYSQL_PROTOCOL_TCP) : localLinkProtocol();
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
    if (tls.mode == SslMode::VerifyCa && tls.ca.empty() && tls.caPath.empty() && systemCaPath())
        mysql_options(link, MYSQL_OPT_SSL_CAPATH, systemCaPath());
    setText(link, MYSQL_OPT_SSL_CERT, tls.cert);
    setText(link, MYSQL_OPT_SSL_KEY, tls.key);
}

const char* loginHost(const LinkSettings& target) { return target.socket.empty() ? target.host.c_str() : "localhost"; }

const char* loginSocket(const LinkSettings& target) { return target.socket.empty() ? nullptr : target.socket.c_str(); }

// A refused login's text: the client library's, said plainly when a certificate failed its check.
std::string loginFailureText(st_mysql* link, const std::string& clientText) {
    const bool certificate = values::lowercase(clientText).find("certificate") != std::string::npos;
    if (mysql_errno(link) == CR_SSL_CONNECTION_ERROR && certificate)
        return "O certificado do servidor não pôde ser verificado (" + clientText + ")";
    return clientText;
}

// A mode that requires encryption refuses a link that went in the clear (the client library falls
// back to a plain link when the server offers no TLS and no certificate check was asked for).
// Returns the refusal's text, empty when the link may be used.
std::string encryptionRefusal(st_mysql* link, const LinkSettings& target);

}  // namespace

void LinkCloser::operator()(st_mysql* link) const noexcept { mysql_close(link); }

LinkHandle openLink(const LinkSettings& settings) {
    // The client library would only say "unsupported".
    if (!settings.tls.cert.empty() && settings.tls.key.empty())
        throw Error("ssl-cert sem ssl-key: o certificado do cliente vai com a sua chave");
    LinkHandle link(mysql_init(nullptr));
    if (!link) throw Error(kNoLogin);
    applyLinkOptions(link.get(), settings);
    const unsigned int port = settings.port == 0 ? 3306u : static_cast<unsigned int>(settings.port);
    // Texts go as they are: an empty database name logs in without a default database.
    if (!mysql_real_connect(link.get(), loginHost(settings), settings.user.c_str(), settings.password.c_str(),
                            settings.database.c_str(), port, loginSocket(settings), 0)) {
        ServerFailure failure = lastFailure(link.get());
        if (failure.number == 0 || failure.text.empty()) throw Error(kNoLogin);
        failure.text = loginFailureText(link.get(), failure.text);
        raiseFailure(std::move(failure), settings.side);
    }
    if (std::string refusal = encryptionRefusal(link.get(), settings); !refusal.empty())
        raiseFailure(ServerFailure{std::move(refusal), CR_SSL_CONNECTION_ERROR, "HY000", {}}, settings.side);
    prepareSession(link.get(), settings.side);
    return link;
}

std::optional<LinkEncryption> encryptionOf(st_mysql* link) {
    const char* cipher = mysql_get_ssl_cipher(link);
    if (!cipher) return std::nullopt;
    const char* version = nullptr;
    mariadb_get_infov(link, MARIADB_CONNECTION_TLS_VERSION, &version);
    return LinkEncryption{version ? version : "", cipher};
}

namespace {

std::string encryptionRefusal(st_mysql* link, const LinkSettings& target) {
    if (!encryptionRequired(target.tls.mode) || encryptionOf(link)) return std::string();
    return std::string("O servidor não oferece TLS, que ssl-mode=") + sslModeName(target.tls.mode) + " exige";
}

}  // namespace

}  // namespace db
