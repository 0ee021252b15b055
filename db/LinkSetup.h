#pragma once
// How every link of the program is made, in one place, so the query link and a stream's own link
// are made alike: the options before the login, the login, and the session after it
// (db/LinkSession.h). mysql.h stays out.

#include <memory>
#include <optional>

#include "db/LinkSecurity.h"
#include "db/LinkSettings.h"

struct st_mysql;

namespace db {

struct LinkCloser {
    void operator()(st_mysql* link) const noexcept;
};
using LinkHandle = std::unique_ptr<st_mysql, LinkCloser>;

// A link logged in as the settings say, its session set up. Throws db::Error "Não foi possível
// conectar ao servidor SQL" when the client library gives no reason; otherwise the failure by
// db/ClientFailure.h's rule (a server that cannot be reached or never answers within the connect
// timeout is a db::BrokenConnection). A certificate that fails its check says "O certificado do
// servidor não pôde ser verificado (<client text>)"; a mode that requires TLS refuses a server
// that offers none.
LinkHandle openLink(const LinkSettings& settings);

// After the login: the link's encryption, nullopt when it goes in the clear.
std::optional<LinkEncryption> encryptionOf(st_mysql* link);

}  // namespace db
