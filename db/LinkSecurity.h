#pragma once
// How a link is protected: the TLS settings asked for before a login, with the names MySQL's own
// tools use, and what the login got.

#include <optional>
#include <string>
#include <string_view>

namespace db {

// ssl-mode. Preferred: encrypted when the server offers it, plain otherwise. Required: encrypted
// or no link. VerifyCa: also the server's certificate chain checked against the CA. VerifyIdentity:
// also the certificate's name checked against the host.
enum class SslMode { Disabled, Preferred, Required, VerifyCa, VerifyIdentity };

// "DISABLED", "PREFERRED", ... as written in ssl-mode=.
const char* sslModeName(SslMode mode);
// The mode of a name in any case; nullopt for a name that is none.
std::optional<SslMode> sslModeNamed(std::string_view name);

struct TlsSettings {
    SslMode mode = SslMode::Preferred;
    std::string ca;      // file of trusted CA certificates (ssl-ca)
    std::string caPath;  // folder of them (ssl-capath)
    std::string cert;    // the client's own certificate and key, for servers that ask for one
    std::string key;
};

// What protects a logged-in link: the protocol ("TLSv1.3") and the cipher.
struct LinkEncryption {
    std::string protocol;
    std::string cipher;
};

// "TLSv1.3, TLS_AES_256_GCM_SHA384", or "nenhuma" for a link sent in the clear.
std::string encryptionText(const std::optional<LinkEncryption>& encryption);

}  // namespace db
