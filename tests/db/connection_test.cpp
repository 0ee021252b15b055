/*
 * Runs db::Connection against a live test server and checks its state, its error messages and the
 * error classes it throws. pointAtTestServer fills in the login settings, and firstValue reads a
 * single cell through textRows. serverTextFor and the ScratchDatabase client ask the server
 * directly, so the expected wording comes from the server itself and is never hard-coded. Several
 * tests use a second SqlClient session to kill the connection's own session, which gives a lost
 * link on demand. Other tests route the link through a silent listener or a LoopbackProxy, so that
 * failures the real server never produces can still be checked.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <vector>
#include <string>
#include <thread>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/PreparedInsert.h"
#include "db/Query.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::ScratchDatabase;
using testsupport::serverPort;
using testsupport::SqlClient;

// Sets every login field a test relies on. The empty default database asks for no default
// database, which the first test checks by getting NULL back from database().
void pointAtTestServer(db::Connection& connection, const std::string& database = "") {
    connection.setHostName("127.0.0.1");
    connection.setPort(serverPort());
    connection.setUser("root");
    connection.setPassword("");
    connection.setDatabase(database);
}

// No rows, no columns and SQL NULL all collapse into the same "<NULL>" marker, so callers can't
// tell them apart. That is enough here, because every query used with it selects a single value.
std::string firstValue(db::Connection& connection, const std::string& sql) {
    const auto rows = connection.textRows(sql);
    if (rows.empty() || rows[0].empty() || !rows[0][0]) return "<NULL>";
    return *rows[0][0];
}

// What the server says about a statement, asked over the test's own link.
std::string serverTextFor(SqlClient& client, const std::string& sql) {
    try {
        client.exec(sql);
    } catch (const std::runtime_error& e) {
        const std::string text = e.what();
        // SqlClient's message is the server text followed by " in: " and then the statement, so
        // the text is cut at the last such marker. If the marker is absent, rfind returns npos and
        // substr keeps the whole message.
        return text.substr(0, text.rfind(" in: "));
    }
    // This marker never matches a db::Error text, so a statement the server accepts makes the
    // comparison in the caller fail.
    return "<accepted>";
}

// Turns a db::Error into its what() text, or into the "<connected>" sentinel on success. Any other
// exception type propagates and fails the test.
std::string connectFailure(db::Connection& connection) {
    try {
        connection.connect();
    } catch (const db::Error& e) {
        return e.what();
    }
    return "<connected>";
}

TEST(ConnectionTest, StartsDisconnectedAndConnectsToTheTestServer) {
    db::Connection connection("c");
    EXPECT_FALSE(connection.connected());
    pointAtTestServer(connection);
    connection.connect();
    EXPECT_TRUE(connection.connected());
    // Matching @@port proves the link reached the configured port, not some default one.
    EXPECT_EQ(firstValue(connection, "select @@port"), std::to_string(serverPort()));
    // An empty database name means no default database.
    EXPECT_EQ(firstValue(connection, "select database()"), "<NULL>");
}

TEST(ConnectionTest, LocalhostWithAPortReachesThatTcpPort) {
    db::Connection connection("c");
    pointAtTestServer(connection);
    // Only the host is overridden; the port set by pointAtTestServer stays, so the test proves
    // that "localhost" plus a port still uses TCP.
    connection.setHostName("localhost");
    connection.connect();
    EXPECT_EQ(firstValue(connection, "select @@port"), std::to_string(serverPort()));
    // The server sees a TCP client, not one on its socket.
    EXPECT_NE(firstValue(connection, "select host from information_schema.processlist where id = connection_id()"),
              "localhost");
}

TEST(ConnectionTest, RefusedLoginGivesTheServerText) {
    db::Connection connection("c");
    pointAtTestServer(connection);
    connection.setUser("nobody_here");
    connection.setPassword("secret");
    EXPECT_EQ(connectFailure(connection),
              "Erro SQL: Access denied for user 'nobody_here'@'127.0.0.1' (using password: YES)");
    EXPECT_FALSE(connection.connected());
}

TEST(ConnectionTest, UnknownDatabaseGivesTheServerText) {
    std::string serverText;
    try {
        // The probe logs in directly to capture the server's exact wording for an unknown
        // database. Its message prefix is then stripped by length.
        SqlClient probe(serverPort(), "no_such_db_conv");
    } catch (const std::runtime_error& e) {
        serverText = std::string(e.what()).substr(std::string("test client cannot connect: ").size());
    }
    // If the probe had somehow connected, serverText would stay empty and the comparisons below
    // would be meaningless, so the test stops here.
    ASSERT_FALSE(serverText.empty());

    db::Connection connection("c");
    pointAtTestServer(connection, "no_such_db_conv");
    EXPECT_EQ(connectFailure(connection), "Erro SQL: " + serverText);
    // lastErrorText keeps the server's words without the prefix that what() adds.
    EXPECT_EQ(connection.lastErrorText(), serverText);
    EXPECT_FALSE(connection.connected());
}

TEST(ConnectionTest, UnreachablePortFailsAndStaysDisconnected) {
    db::Connection connection("c");
    pointAtTestServer(connection);
    connection.setPort(testsupport::unusedPort());
    const std::string message = connectFailure(connection);
    // An rfind at position 0 that returns 0 is a starts-with check. The failing message is
    // streamed out so it shows up in the test log.
    EXPECT_EQ(message.rfind("Erro SQL: Can't connect to", 0), 0u) << message;
    EXPECT_EQ(message, "Erro SQL: " + connection.lastErrorText());
    EXPECT_GT(connection.lastErrorText().size(), 0u);
    // The last byte must be above a space, so no trailing newline or blank from the client library
    // survives into the message.
    EXPECT_GT(static_cast<unsigned char>(message.back()), ' ');
    EXPECT_FALSE(connection.connected());

    // The settings are picked up again by the next connect.
    connection.setPort(serverPort());
    // The same object connects after a failed attempt once the port is fixed, so the failure left
    // nothing half-open behind.
    connection.connect();
    EXPECT_TRUE(connection.connected());
}

TEST(ConnectionTest, SecondConnectIgnoresChangedSettingsUntilDisconnect) {
    ScratchDatabase first("conn_a");
    ScratchDatabase second("conn_b");
    db::Connection connection("c");
    pointAtTestServer(connection, first.name());
    connection.connect();

    connection.setDatabase(second.name());
    connection.setPort(testsupport::unusedPort());
    // Because the link is already up, neither the new database nor the unused port is read, and
    // database() still names the first database.
    connection.connect();  // already connected: nothing happens
    EXPECT_TRUE(connection.connected());
    EXPECT_EQ(firstValue(connection, "select database()"), first.name());

    connection.disconnect();
    EXPECT_FALSE(connection.connected());
    // Only after disconnect are the stored settings read again, so the unused port now makes the
    // connect fail.
    EXPECT_NE(connectFailure(connection), "<connected>");  // now the unused port counts
    connection.setPort(serverPort());
    connection.connect();
    // The reconnect uses the database set before the disconnect, so settings changed while
    // connected are kept rather than lost.
    EXPECT_EQ(firstValue(connection, "select database()"), second.name());
}

// A query's rows are the client's: they outlive the link they came on, and a new login re-opens
// nothing.
TEST(ConnectionTest, QueryRowsOutliveTheLink) {
    db::Connection connection("c");
    pointAtTestServer(connection);
    const values::RegionalSettings settings;
    // The query borrows the connection, and open fetches every row into the query itself before
    // the link is dropped.
    db::Query query("q", connection, settings);
    query.open("select 'a' as v union all select 'b'");
    ASSERT_TRUE(query.isOpen());
    connection.disconnect();
    EXPECT_FALSE(connection.connected());
    ASSERT_TRUE(query.isOpen());
    // Two rows come back from the union, and next and first still move over them without a link.
    EXPECT_EQ(query.recordCount(), 2);
    EXPECT_EQ(query.fieldByName("v").asText(), "a");
    query.next();
    EXPECT_EQ(query.field(0).asText(), "b");
    query.first();
    EXPECT_EQ(query.field(0).asText(), "a");

    // Reconnecting re-runs nothing, and close works the same way whether or not a link is up.
    connection.connect();
    query.close();
    EXPECT_FALSE(query.isOpen());
    connection.disconnect();
    connection.disconnect();  // a second disconnect does nothing
}

TEST(ConnectionTest, ConnectedIsNotAskedOfTheServer) {
    db::Connection connection("c");
    pointAtTestServer(connection);
    connection.connect();
    const std::string id = firstValue(connection, "select connection_id()");
    SqlClient admin;
    // The kill goes through a separate admin session, so the connection object itself learns
    // nothing about it.
    admin.exec("kill " + id);

    // connected() reports local state only, so it stays true after the kill and even after the
    // failed statement below.
    EXPECT_TRUE(connection.connected());
    try {
        connection.executeStatement("select 1");
        FAIL() << "a killed link ran a statement";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro SQL: ", 0), 0u) << e.what();
    }
    EXPECT_TRUE(connection.connected());
    // A disconnect followed by a connect is what brings back a working link after the session is
    // killed.
    connection.disconnect();
    connection.connect();
    EXPECT_EQ(firstValue(connection, "select 1"), "1");
}

TEST(ConnectionTest, RejectedStatementGivesTheServerText) {
    ScratchDatabase scratch("conn_rej");
    db::Connection connection("c");
    pointAtTestServer(connection, scratch.name());
    for (const char* sql : {"selec 1", "select * from missing_table", "insert into missing_table values (1)"}) {
        // The server's text is fetched first, through the scratch database's own link, so each
        // expected message follows the server's own wording.
        const std::string serverText = serverTextFor(scratch.sql(), sql);
        try {
            connection.executeStatement(sql);
            ADD_FAILURE() << "accepted: " << sql;
        } catch (const db::Error& e) {
            EXPECT_EQ(std::string(e.what()), "Erro SQL: " + serverText) << sql;
            EXPECT_EQ(connection.lastErrorText(), serverText);
        }
        // A refused statement leaves the link connected, ready for the next case in the loop.
        EXPECT_TRUE(connection.connected());
    }
}

TEST(ConnectionTest, OneTextIsOneStatement) {
    ScratchDatabase scratch("conn_one");
    scratch.sql().exec("create table t (a int)");
    db::Connection connection("c");
    pointAtTestServer(connection, scratch.name());
    try {
        connection.executeStatement("insert into t values (1); insert into t values (2)");
        FAIL() << "two statements ran as one text";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro SQL: You have an error in your SQL syntax", 0), 0u) << e.what();
    }
    // A count of 0 proves the first insert did not run either; the whole text was refused.
    EXPECT_EQ(scratch.sql().value("select count(*) from t"), "0");
}

TEST(ConnectionTest, StatementsConnectFirstAndShareTheLink) {
    ScratchDatabase scratch("conn_link");
    scratch.sql().exec("create table t (a int)");
    db::Connection connection("c");
    pointAtTestServer(connection, scratch.name());
    // executeStatement logs in on demand, and the test needs no explicit connect.
    connection.executeStatement("insert into t values (1), (2), (3)");  // connects first
    EXPECT_TRUE(connection.connected());
    // One multi-row insert of three rows reports 3 affected rows.
    EXPECT_EQ(connection.affectedRows(), 3u);

    // A session setting made by one statement holds for the next ones on the same link.
    connection.executeStatement("set @marker = 'kept'");
    // The variable set by one statement is read back by the next, which only works if both ran on
    // the same session.
    EXPECT_EQ(firstValue(connection, "select @marker"), "kept");

    connection.executeStatement("delete from t where a > 1");
    // Rows 2 and 3 match a > 1, so 2 rows are deleted and 1 remains.
    EXPECT_EQ(connection.affectedRows(), 2u);
    EXPECT_EQ(scratch.sql().value("select count(*) from t"), "1");
}

TEST(ConnectionTest, TextRowsKeepNullApart) {
    db::Connection connection("c");
    pointAtTestServer(connection);
    // NULL becomes an empty optional, while '' becomes a present, empty string, so the two stay
    // apart.
    const auto rows = connection.textRows("select 'a', null, '' union all select 'b', 'x', 'y'");
    ASSERT_EQ(rows.size(), 2u);
    ASSERT_EQ(rows[0].size(), 3u);
    EXPECT_EQ(rows[0][0], std::optional<std::string>("a"));
    EXPECT_EQ(rows[0][1], std::nullopt);
    EXPECT_EQ(rows[0][2], std::optional<std::string>(""));
    EXPECT_EQ(rows[1][1], std::optional<std::string>("x"));
}

TEST(ConnectionTest, ShowDatabasesListsAScratchDatabase) {
    ScratchDatabase scratch("conn_show");
    db::Connection connection("c");
    pointAtTestServer(connection);
    bool found = false;
    for (const auto& row : connection.textRows("show databases"))
        found = found || (row.at(0) && *row.at(0) == scratch.name());
    EXPECT_TRUE(found);
}

TEST(ConnectionTest, EscapesForTheLink) {
    db::Connection connection("c");
    pointAtTestServer(connection);
    // The length 12 is given explicitly because the embedded NUL would otherwise end the literal
    // early.
    const std::string raw("a\0b\\c\"d\ne\rf\x1a", 12);
    // Each special byte becomes a backslash plus one character: NUL gives 0, a backslash is
    // doubled, a quote is kept, newline gives n, CR gives r and 0x1a gives Z.
    const std::string escaped("a\\0b\\\\c\\\"d\\ne\\rf\\Z");
    // With no link, escaping still gives the same bytes it gives after connect.
    EXPECT_EQ(connection.escape(raw), escaped);  // without a link: the same bytes are escaped
    connection.connect();
    EXPECT_EQ(connection.escape("O'Brien"), "O\\'Brien");
    EXPECT_EQ(connection.escape(raw), escaped);
    std::string out = "x=";
    // appendEscaped keeps what the string already holds and adds the escaped text after it.
    connection.appendEscaped(out, "it's");
    EXPECT_EQ(out, "x=it\\'s");
}

TEST(ConnectionTest, ServerCannotAskForLocalFiles) {
    ScratchDatabase scratch("conn_infile");
    scratch.sql().exec("create table t (a text)");
    db::Connection connection("c");
    pointAtTestServer(connection, scratch.name());
    try {
        connection.executeStatement("load data local infile '/etc/hostname' into table t");
        FAIL() << "the server read a local file";
    } catch (const db::Error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro SQL: ", 0), 0u) << e.what();
    }
    // A count of 0 shows that no row was loaded from the local file.
    EXPECT_EQ(scratch.sql().value("select count(*) from t"), "0");
}

}  // namespace

namespace {

// A server that takes the connection and never says a word ends the login after the timeout,
// instead of holding the program for ever.
TEST(ConnectionTest, SilentServerEndsTheLoginAfterTheTimeout) {
    // The listener accepts the TCP connection but never sends the server greeting.
    testsupport::SilentListener silent;
    db::Connection connection("c");
    connection.setHostName("127.0.0.1");
    connection.setPort(silent.port());
    connection.setUser("root");
    // A one-second timeout keeps the test short. With no timeout, connect would wait for ever.
    connection.setConnectTimeout(1);
    try {
        connection.connect();
        FAIL() << "logged in to a server that never answers";
    } catch (const db::BrokenConnection& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Erro SQL: ", 0), 0u) << e.what();
        // The number carried by the failure must be one that meansLinkLost classes as a lost link.
        EXPECT_TRUE(db::meansLinkLost(e.number())) << e.number();
    }
    EXPECT_FALSE(connection.connected());
}

// The failure keeps the server's number and SQLSTATE, and tells a refused row from a statement the
// server will not run at all.
TEST(ConnectionTest, RefusalsCarryTheServersNumberAndState) {
    ScratchDatabase scratch("kinds");
    scratch.sql().exec("create table t (k int primary key)");
    scratch.sql().exec("insert into t values (1)");
    db::Connection connection("c");
    pointAtTestServer(connection, scratch.name());
    struct Case {
        const char* statement;
        unsigned int number;
        const char* state;
        bool rowData;
    };
    // The first two cases are refused because of the row's values: a duplicate of key 1, and NULL
    // in the primary key. The last two are refused whole: the table is missing, and the text is
    // cut off.
    for (const Case& c : {Case{"insert into t values (1)", 1062, "23000", true},
                          Case{"insert into t values (null)", 1048, "23000", true},
                          Case{"insert into nada values (1)", 1146, "42S02", false},
                          Case{"insert into t values (", 1064, "42000", false}}) {
        try {
            connection.executeStatement(c.statement);
            ADD_FAILURE() << "accepted " << c.statement;
        } catch (const db::SqlError& e) {
            EXPECT_EQ(e.number(), c.number) << c.statement;
            EXPECT_EQ(e.sqlState(), c.state) << c.statement;
            EXPECT_EQ(e.refusesRowData(), c.rowData) << c.statement;
            EXPECT_EQ(e.statement(), c.statement);
            // Refusals are SqlError but must not be the BrokenConnection subclass.
            EXPECT_EQ(dynamic_cast<const db::BrokenConnection*>(&e), nullptr) << c.statement;
        }
    }
    // A link the server dropped is a broken connection, never a refusal.
    SqlClient admin;
    admin.exec("kill " + firstValue(connection, "select connection_id()"));
    try {
        connection.executeStatement("insert into t values (2)");
        FAIL() << "a killed link took a statement";
    } catch (const db::BrokenConnection& e) {
        EXPECT_FALSE(e.refusesRowData());
        EXPECT_EQ(e.statement(), "insert into t values (2)");
        // A lost link shows the same prefix followed by its server text.
        EXPECT_EQ(std::string(e.what()), "Erro SQL: " + e.serverText());
    }
}

// A refusal that comes without its text is a refusal all the same: a count read through it must
// never come back as an empty answer (0 rows). Each way of sending a statement says so in words of
// ours, with the server's number and SQLSTATE, and the link goes on.
TEST(ConnectionTest, ARefusalWithoutATextIsRaisedAllTheSame) {
    ScratchDatabase scratch("mute");
    scratch.sql().exec("create table t (k int)");
    // The proxy sits between the connection and the server, and passes refusals on without their
    // text.
    testsupport::LoopbackProxy proxy(serverPort(), testsupport::ProxyTraffic::RefusalsWithoutText);
    db::Connection connection("c");
    pointAtTestServer(connection, scratch.name());
    connection.setPort(proxy.port());
    const std::string count = "select count(*) from nada";
    // The three lambdas cover textRows, openStatement and executeStatement, so each path gets the
    // same check.
    const std::vector<std::function<void()>> ways = {
        [&] { connection.textRows(count); }, [&] { connection.openStatement(count); },
        [&] { connection.executeStatement("insert into nada values (1)"); }};
    for (std::size_t way = 0; way < ways.size(); ++way) {
        try {
            ways[way]();
            ADD_FAILURE() << "way " << way << ": a refusal let through as an answer";
        } catch (const db::SqlError& e) {
            // The connection writes this message itself, with the server's number shown in it.
            EXPECT_EQ(std::string(e.what()), "Erro SQL: o servidor recusou a instrução sem dizer por quê (erro 1146)")
                << way;
            EXPECT_EQ(e.number(), db::kNoSuchTable) << way;
            EXPECT_EQ(e.sqlState(), "42S02") << way;
            EXPECT_EQ(dynamic_cast<const db::BrokenConnection*>(&e), nullptr) << way;
        }
    }
    // The same link, still going through the proxy, answers a valid count afterwards.
    EXPECT_EQ(firstValue(connection, "select count(*) from t"), "0");
}

// A link killed while its statement runs is lost too, whatever the server sends for it (its own
// "connection killed" or nothing at all), and the operator still sees the server's words.
TEST(ConnectionTest, ALinkKilledInTheMiddleOfAStatementIsLost) {
    db::Connection connection("c");
    pointAtTestServer(connection);
    const std::string id = firstValue(connection, "select connection_id()");
    SqlClient admin;
    // The thread polls up to 500 times at 20 ms intervals, about 10 seconds in all, for the sleep
    // to show up in the processlist. It kills the session after that in any case.
    std::thread killer([&] {
        // once the statement runs, not before
        for (int i = 0; i < 500; ++i) {
            if (admin.value("select count(*) from information_schema.processlist where id = " + id +
                            " and info like 'select sleep%'") == "1")
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        admin.exec("kill " + id);
    });
    try {
        // sleep(60) would block for a minute, so it is the kill that ends it.
        connection.executeStatement("select sleep(60)");
        ADD_FAILURE() << "the statement outlived its link";
    } catch (const db::BrokenConnection& e) {
        EXPECT_EQ(e.statement(), "select sleep(60)");
        EXPECT_EQ(std::string(e.what()).rfind("Erro SQL: ", 0), 0u) << e.what();
    } catch (const db::Error& e) {
        ADD_FAILURE() << "not taken for a lost link: " << e.what();
    }
    // The join runs after the catch blocks, so the thread is always joined.
    killer.join();
}

// The settings a connection logs in with are one value it hands out, so other links are made
// alike; the connect timeout the DBA guide promises is its default.
TEST(ConnectionTest, HandsOutTheSettingsItLogsInWith) {
    db::Connection connection("c");
    // The default connect timeout is already set on a fresh object, before any setter is called.
    EXPECT_EQ(connection.linkSettings().connectTimeoutSeconds, 15u);
    pointAtTestServer(connection, "mysql");
    connection.setSocket("");
    db::Connection copy("copy");
    // The copy gets host, port, user, database and socket together, in one value.
    copy.setLinkSettings(connection.linkSettings());
    EXPECT_EQ(copy.hostName(), "127.0.0.1");
    EXPECT_EQ(copy.port(), serverPort());
    // firstValue makes the copy connect on demand, and database() proves the database came across
    // as well.
    EXPECT_EQ(firstValue(copy, "select database()"), "mysql");
}

// A statement the server will not prepare is its refusal, of its kind, on either insert path;
// preparing on a killed link is a lost link, never a refusal.
TEST(ConnectionTest, PrepareFailuresKeepTheirKind) {
    ScratchDatabase scratch("prep");
    scratch.sql().exec("create table t (k int)");
    db::Connection connection("c");
    pointAtTestServer(connection, scratch.name());
    connection.connect();
    // This way, a failure caught below can only come from the prepare and not from the packet-size
    // query.
    connection.maxPacketBytes();  // asked now, so that preparing is the first thing sent below
    for (const db::InsertPath path : {db::InsertPath::Offered, db::InsertPath::MultiRow}) {
        try {
            db::PreparedInsert insert(connection, "nada", {"k"}, 1, {}, path);
            ADD_FAILURE() << "prepared an insert into a table that does not exist";
        } catch (const db::BrokenConnection& e) {
            ADD_FAILURE() << "a refused prepare taken for a lost link: " << e.what();
        } catch (const db::SqlError& e) {
            EXPECT_EQ(e.number(), db::kNoSuchTable);
            EXPECT_EQ(e.sqlState(), "42S02");
            // The statement kept in the error is the insert text the class built, and it names the
            // table in backquotes.
            EXPECT_EQ(e.statement().rfind("insert into `nada`", 0), 0u) << e.statement();
        }
    }
    SqlClient admin;
    admin.exec("kill " + firstValue(connection, "select connection_id()"));
    try {
        // This uses the short constructor form, and it must fail as a lost link because the
        // session was killed.
        db::PreparedInsert insert(connection, "t", {"k"});
        ADD_FAILURE() << "prepared on a killed link";
    } catch (const db::BrokenConnection& e) {
        EXPECT_TRUE(db::meansLinkLost(e.number())) << e.number();
        EXPECT_EQ(e.statement().rfind("insert into `t`", 0), 0u) << e.statement();
    }
}

}  // namespace
