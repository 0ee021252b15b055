// Links made as the MySQL tools make them: TLS in each ssl-mode against a server that takes TLS
// links only and against one that offers no TLS, certificate checks, a Unix socket; the streamed
// read's own link made the same way.

#include <gtest/gtest.h>

#include <string>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/RowStream.h"
#include "tests/support/TestServer.h"
#include "tests/support/TlsServer.h"

namespace {

const std::string kNotVerified = "Erro SQL: O certificado do servidor não pôde ser verificado (";

class LinkSecurity : public ::testing::Test {
protected:
    static void pointAt(db::Connection& connection, const std::string& host, int port, db::TlsSettings tls) {
        connection.setHostName(host);
        connection.setPort(port);
        connection.setUser("root");
        connection.setPassword("");
        connection.setTls(std::move(tls));
    }

    static std::string loginFailure(db::Connection& connection) {
        try {
            connection.connect();
        } catch (const db::Error& failure) {
            return failure.what();
        }
        return "<connected>";
    }

    // What the server says protects this session (its own view, not the client library's).
    static std::string sessionCipher(db::Connection& connection) {
        const auto rows = connection.textRows("show session status like 'Ssl_cipher'");
        return rows.empty() || !rows[0][1] ? "<none>" : *rows[0][1];
    }

    const testsupport::TlsServer& tls = testsupport::tlsServer();
};

enum class Ca { None, Right, Wrong };

struct TlsCase {
    const char* name;
    bool tlsServer;  // false: the fixture's server, which offers no TLS
    db::SslMode mode;
    Ca ca;
    const char* host;
    const char* failure;  // the start of the login's failure; nullptr: it logs in
    bool encrypted;
};

void PrintTo(const TlsCase& c, std::ostream* out) { *out << c.name; }

class TlsModes : public LinkSecurity, public ::testing::WithParamInterface<TlsCase> {};

TEST_P(TlsModes, LogInOrFailAsTheModeSays) {
    const TlsCase& c = GetParam();
    db::TlsSettings settings;
    settings.mode = c.mode;
    if (c.ca == Ca::Right) settings.ca = tls.caFile;
    if (c.ca == Ca::Wrong) settings.ca = tls.otherCaFile;
    db::Connection connection("c");
    pointAt(connection, c.host, c.tlsServer ? tls.port : testsupport::serverPort(), settings);

    const std::string failure = loginFailure(connection);
    if (c.failure) {
        EXPECT_EQ(failure.substr(0, std::string(c.failure).size()), c.failure) << failure;
        EXPECT_FALSE(connection.connected());
        EXPECT_FALSE(connection.encryption());
        return;
    }
    ASSERT_EQ(failure, "<connected>");
    if (!c.encrypted) {
        EXPECT_FALSE(connection.encryption());
        EXPECT_EQ(sessionCipher(connection), "");
        return;
    }
    ASSERT_TRUE(connection.encryption());
    EXPECT_EQ(connection.encryption()->cipher, sessionCipher(connection));
    EXPECT_EQ(connection.encryption()->protocol.substr(0, 4), "TLSv");
    EXPECT_EQ(db::encryptionText(connection.encryption()),
              connection.encryption()->protocol + ", " + connection.encryption()->cipher);
}

using db::SslMode;

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsModes,
    ::testing::Values(
        // TLS when offered, without asking for a CA
        TlsCase{"PreferredOnTlsServer", true, SslMode::Preferred, Ca::None, "127.0.0.1", nullptr, true},
        TlsCase{"RequiredOnTlsServer", true, SslMode::Required, Ca::None, "127.0.0.1", nullptr, true},
        TlsCase{"VerifyCaWithItsCa", true, SslMode::VerifyCa, Ca::Right, "127.0.0.1", nullptr, true},
        TlsCase{"VerifyIdentityWithItsCa", true, SslMode::VerifyIdentity, Ca::Right, "127.0.0.1", nullptr, true},
        // VERIFY_CA checks the chain, not the name: "localhost" is not in the certificate
        TlsCase{"VerifyCaIgnoresTheName", true, SslMode::VerifyCa, Ca::Right, "localhost", nullptr, true},
        TlsCase{"VerifyCaWithAnotherCa", true, SslMode::VerifyCa, Ca::Wrong, "127.0.0.1", kNotVerified.c_str(), false},
        TlsCase{"VerifyIdentityWithAnotherCa", true, SslMode::VerifyIdentity, Ca::Wrong, "127.0.0.1",
                kNotVerified.c_str(), false},
        TlsCase{"VerifyIdentityWithoutItsCa", true, SslMode::VerifyIdentity, Ca::None, "127.0.0.1",
                kNotVerified.c_str(), false},
        TlsCase{"VerifyIdentityOtherName", true, SslMode::VerifyIdentity, Ca::Right, "localhost",
                kNotVerified.c_str(), false},
        // the server's own refusal of a plain link
        TlsCase{"DisabledOnTlsServer", true, SslMode::Disabled, Ca::Right, "127.0.0.1",
                "Erro SQL: Access denied for user 'root'@'127.0.0.1'", false},
        // a server without TLS
        TlsCase{"PreferredOnPlainServer", false, SslMode::Preferred, Ca::None, "127.0.0.1", nullptr, false},
        TlsCase{"PreferredWithCaOnPlainServer", false, SslMode::Preferred, Ca::Right, "127.0.0.1", nullptr, false},
        TlsCase{"DisabledOnPlainServer", false, SslMode::Disabled, Ca::None, "127.0.0.1", nullptr, false},
        TlsCase{"RequiredOnPlainServer", false, SslMode::Required, Ca::None, "127.0.0.1",
                "Erro SQL: O servidor não oferece TLS, que ssl-mode=REQUIRED exige", false},
        TlsCase{"VerifyCaOnPlainServer", false, SslMode::VerifyCa, Ca::Right, "127.0.0.1",
                "Erro SQL: O servidor não oferece TLS, que ssl-mode=VERIFY_CA exige", false},
        TlsCase{"VerifyIdentityOnPlainServer", false, SslMode::VerifyIdentity, Ca::Right, "127.0.0.1",
                "Erro SQL: TLS/SSL error: SSL is required", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinkSecurity, AStreamsOwnLinkIsMadeAsItsSourcesIs) {
    testsupport::ScratchDatabase database("tls", tls.port);
    database.sql().exec("create table t (a int); insert into t values (1), (2)");
    db::TlsSettings settings;
    settings.mode = SslMode::VerifyIdentity;
    settings.ca = tls.caFile;
    db::Connection source("c");
    pointAt(source, "127.0.0.1", tls.port, settings);
    source.setDatabase(database.name());
    source.connect();

    // The stream's session tells its own cipher; a plain link would have been refused anyway.
    db::RowStream stream(source);
    stream.open("select variable_value from information_schema.session_status where variable_name = 'SSL_CIPHER'");
    auto batch = stream.next();
    ASSERT_TRUE(batch);
    EXPECT_EQ(std::string(batch->field(0, 0).bytes()), source.encryption()->cipher);

    // A wrong CA refuses the stream's link as it refuses the source's.
    settings.ca = tls.otherCaFile;
    source.disconnect();
    source.setTls(settings);
    db::RowStream refused(source);
    try {
        refused.open("select 1");
        ADD_FAILURE() << "the stream logged in with a certificate it could not verify";
    } catch (const db::Error& failure) {
        EXPECT_EQ(std::string(failure.what()).substr(0, kNotVerified.size()), kNotVerified) << failure.what();
    }
}

TEST_F(LinkSecurity, ASocketLogsInOnThisMachinesServerAndSoDoesItsStream) {
    testsupport::ScratchDatabase database("sock");
    database.sql().exec("create table t (a int); insert into t values (7)");
    db::Connection connection("c");
    // Host and port are passed over: a socket goes to its own server.
    pointAt(connection, "192.0.2.1", 1, {});
    connection.setSocket(testsupport::serverSocket());
    connection.setDatabase(database.name());
    connection.connect();
    const auto rows = connection.textRows("select host from information_schema.processlist where id = connection_id()");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0].value_or(""), "localhost");  // a TCP link would show 127.0.0.1:<port>

    db::RowStream stream(connection);
    stream.open("select a, (select host from information_schema.processlist where id = connection_id()) from t");
    auto batch = stream.next();
    ASSERT_TRUE(batch);
    EXPECT_EQ(std::string(batch->field(0, 0).bytes()), "7");
    EXPECT_EQ(std::string(batch->field(0, 1).bytes()), "localhost");
}

}  // namespace
