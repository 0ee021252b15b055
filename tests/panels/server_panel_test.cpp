// A server panel's Connect against the real test server: the company-database list, the guarded
// failures with their box, and the port text read before the guard.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <set>
#include <cstdlib>
#include <unistd.h>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "panels/ServerPanel.h"
#include "tests/support/TestServer.h"
#include "tests/support/TlsServer.h"

namespace {

// Every guarded failure box begins with this text, and the server's or client library's message
// follows it. The \r splits the box into lines.
const std::string kBoxStart = "Não foi possível conectar no servidor MySQL\rMensagem: ";

// A panel as the window drives it: a guarded failure becomes the plain box's text.
struct Panel {
    // Passed to the query, which also needs the connection it reads through.
    values::RegionalSettings settings;
    db::Connection connection{"ConexaoVelmora"};
    db::Query query{"tbParadox", connection, settings};
    // Holds the text each guarded failure would show in the plain box. Tests expect it empty after
    // a success and after errors that escape the guard.
    std::vector<std::string> plainBoxes;

    std::optional<std::vector<std::string>> connect(const std::string& port, const std::string& password = "",
                                                    const std::string& host = "127.0.0.1") {
        // Only ConnectFailure is caught here. Port text errors (db::Error, values::Error) pass
        // through to the test, which is how the tests show the port is read before the guard.
        try {
            return panels::connectServerPanel(connection, query, {host, "root", password, port});
        } catch (const panels::ConnectFailure& failure) {
            plainBoxes.push_back(panels::connectFailureText(failure.what()));
            return std::nullopt;
        }
    }
    // The same guard for fields built by withOptionFiles, which may carry a socket path.
    std::optional<std::vector<std::string>> connect(const panels::ServerFields& fields) {
        try {
            return panels::connectServerPanel(connection, query, fields);
        } catch (const panels::ConnectFailure& failure) {
            plainBoxes.push_back(panels::connectFailureText(failure.what()));
            return std::nullopt;
        }
    }
};

std::string portText(int port) { return std::to_string(port); }

// The names of `among` in the order the server lists its databases, asked over a plain link.
std::vector<std::string> serverOrder(int port, const std::set<std::string>& among) {
    // Asks the server through a separate test client, so the expected order does not depend on the
    // panel's own code. Rows with a NULL name are skipped.
    testsupport::SqlClient client(port);
    std::vector<std::string> names;
    for (const auto& row : client.rows("show databases"))
        if (row.at(0) && among.count(*row.at(0))) names.push_back(*row.at(0));
    return names;
}

// Keeps only names this test created, since the shared server may hold other databases that also
// count as company ones.
std::vector<std::string> only(const std::vector<std::string>& names, const std::set<std::string>& among) {
    std::vector<std::string> kept;
    std::copy_if(names.begin(), names.end(), std::back_inserter(kept),
                 [&](const std::string& name) { return among.count(name) > 0; });
    return kept;
}

struct NameCase {
    const char* name;
    bool company;
};

void PrintTo(const NameCase& nameCase, std::ostream* out) { *out << '"' << nameCase.name << '"'; }

class CompanyDatabaseName : public ::testing::TestWithParam<NameCase> {};

// The rule is a name starting with "emp" in any letter case. Exactly "emp" counts, while "em", a
// leading blank, a non-ASCII first byte and "emp" further inside the name do not.
TEST_P(CompanyDatabaseName, StartsWithEmpInAnyLetterCase) {
    EXPECT_EQ(panels::isCompanyDatabase(GetParam().name), GetParam().company);
}

INSTANTIATE_TEST_SUITE_P(Names, CompanyDatabaseName,
                         ::testing::Values(NameCase{"Emp001", true}, NameCase{"empresa2", true},
                                           NameCase{"EMP", true}, NameCase{"eMp_x", true}, NameCase{"emp", true},
                                           NameCase{"em", false}, NameCase{"", false}, NameCase{"mysql", false},
                                           NameCase{"test", false}, NameCase{"xemp", false},
                                           NameCase{" emp", false}, NameCase{"\xc3\x89mp", false}));

TEST(ServerPanel, ListsCompanyDatabasesInServerOrderWithLetterCaseKept) {
    // Five scratch databases, of which only the three passed to serverOrder below are expected.
    // "xemp" and "em" must be left out.
    testsupport::ScratchDatabase upper("Emp"), lower("empresa"), capitals("EMPX"), other("xemp"), near("em");
    const std::set<std::string> ours = {upper.name(), lower.name(), capitals.name(), other.name(), near.name()};

    Panel panel;
    const auto names = panel.connect(portText(testsupport::serverPort()));
    ASSERT_TRUE(names.has_value());
    EXPECT_TRUE(panel.plainBoxes.empty());

    const std::vector<std::string> expected =
        serverOrder(testsupport::serverPort(), {upper.name(), lower.name(), capitals.name()});
    ASSERT_EQ(expected.size(), 3u);
    // Both sides are filtered to this test's names, so equality shows that the server's listing
    // order and each name's letter case were kept.
    EXPECT_EQ(only(*names, ours), expected);
    for (const std::string& name : *names) EXPECT_TRUE(panels::isCompanyDatabase(name)) << name;
    EXPECT_EQ(std::count(names->begin(), names->end(), "mysql"), 0);

    EXPECT_TRUE(panel.connection.connected());
    // Connect selects no database, whatever one the connection had before.
    EXPECT_EQ(panel.connection.database(), "");
    // The query holds what "show databases" gave.
    ASSERT_TRUE(panel.query.isOpen());
    EXPECT_EQ(panel.query.fieldCount(), 1);
    EXPECT_EQ(panel.query.fieldName(0), "Database");
}

// An empty list is still a success: no box, and the link stays open.
TEST(ServerPanel, ServerWithoutCompanyDatabasesGivesAnEmptyListAndStaysConnected) {
    testsupport::ExtraServer extra;
    Panel panel;
    const auto names = panel.connect(portText(extra.port()));
    ASSERT_TRUE(names.has_value());
    EXPECT_TRUE(names->empty());
    EXPECT_TRUE(panel.connection.connected());
    EXPECT_TRUE(panel.plainBoxes.empty());
}

TEST(ServerPanel, ConnectStartsOverOnTheNewServer) {
    testsupport::ScratchDatabase ours("emp_main");
    testsupport::ExtraServer extra;
    testsupport::ScratchDatabase theirs("emp_extra", extra.port());

    Panel panel;
    // Leaves a database selected so the next connect has to clear it when it moves to the other
    // server.
    panel.connection.setDatabase(ours.name());  // a run left it on a database
    ASSERT_TRUE(panel.connect(portText(testsupport::serverPort())).has_value());
    const auto names = panel.connect(portText(extra.port()));
    ASSERT_TRUE(names.has_value());
    EXPECT_EQ(*names, std::vector<std::string>({theirs.name()}));
    EXPECT_TRUE(panel.connection.connected());
    EXPECT_EQ(panel.connection.port(), extra.port());
    EXPECT_EQ(panel.connection.database(), "");
}

// A refused login after a success shows the box, closes the link and the query, and keeps the
// password as typed.
TEST(ServerPanel, RefusedLoginShowsTheBoxAndLeavesItDisconnected) {
    Panel panel;
    ASSERT_TRUE(panel.connect(portText(testsupport::serverPort())).has_value());
    const auto names = panel.connect(portText(testsupport::serverPort()), "errada");
    EXPECT_FALSE(names.has_value());
    ASSERT_EQ(panel.plainBoxes.size(), 1u);
    const std::string& box = panel.plainBoxes[0];
    EXPECT_EQ(box.substr(0, kBoxStart.size()), kBoxStart);
    EXPECT_NE(box.find("Access denied for user 'root'"), std::string::npos) << box;
    EXPECT_FALSE(panel.connection.connected());
    EXPECT_FALSE(panel.query.isOpen());
    EXPECT_EQ(panel.connection.password(), "errada");
}

TEST(ServerPanel, UnreachablePortShowsTheBoxWithTheClientMessage) {
    Panel panel;
    const int port = testsupport::unusedPort();
    EXPECT_FALSE(panel.connect(portText(port)).has_value());
    ASSERT_EQ(panel.plainBoxes.size(), 1u);
    const std::string& box = panel.plainBoxes[0];
    EXPECT_EQ(box.substr(0, kBoxStart.size()), kBoxStart);
    // Only the prefix is checked. The text after it comes from the client library and varies.
    EXPECT_GT(box.size(), kBoxStart.size()) << "the database layer's message follows";
    EXPECT_FALSE(panel.connection.connected());
}

// Port texts as typed: "{port}" stands for the server's port in decimal, "{hex}" in hexadecimal.
struct PortCase {
    const char* name;
    const char* text;
    bool accepted;
};

void PrintTo(const PortCase& portCase, std::ostream* out) { *out << portCase.name; }

// Replaces the first "{port}" and "{hex}" in the text. The hex form is upper case with no prefix,
// so port 3306 gives "$CEA" and "0xCEA".
std::string expand(std::string text) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "%X", testsupport::serverPort());
    for (auto [marker, value] : {std::pair<std::string, std::string>{"{port}", portText(testsupport::serverPort())},
                                 {"{hex}", hex}}) {
        if (const auto at = text.find(marker); at != std::string::npos) text.replace(at, marker.size(), value);
    }
    return text;
}

class PortText : public ::testing::TestWithParam<PortCase> {};

// A refused text escapes the guard as db::Error, so no box is shown. The fields typed in that
// press are still stored, and the earlier link is already closed.
TEST_P(PortText, IsReadAsAnIntegerTextBeforeTheGuard) {
    const std::string text = expand(GetParam().text);
    Panel panel;
    if (GetParam().accepted) {
        const auto names = panel.connect(text);
        EXPECT_TRUE(names.has_value());
        EXPECT_TRUE(panel.connection.connected());
        EXPECT_EQ(panel.connection.port(), testsupport::serverPort());
        EXPECT_TRUE(panel.plainBoxes.empty());
        return;
    }
    // Connected first: the failing press must still have disconnected it.
    ASSERT_TRUE(panel.connect(portText(testsupport::serverPort())).has_value());
    try {
        panel.connect(text, "senha", "outrohost");
        ADD_FAILURE() << "the port text was accepted: " << text;
    } catch (const db::Error& failure) {
        EXPECT_EQ(std::string(failure.what()), "'" + text + "' is not a valid integer value");
    }
    EXPECT_TRUE(panel.plainBoxes.empty());
    EXPECT_FALSE(panel.connection.connected());
    EXPECT_EQ(panel.connection.hostName(), "outrohost");
    EXPECT_EQ(panel.connection.user(), "root");
    EXPECT_EQ(panel.connection.password(), "senha");
}

// Leading blanks, a plus sign and the "$" and "0x" hex forms are accepted. A trailing blank, a
// blank inside, letters and empty text are refused.
INSTANTIATE_TEST_SUITE_P(Texts, PortText,
                         ::testing::Values(PortCase{"Decimal", "{port}", true},
                                           PortCase{"LeadingBlank", " {port}", true},
                                           PortCase{"PlusSign", "+{port}", true},
                                           PortCase{"DollarHexadecimal", "${hex}", true},
                                           PortCase{"ZeroXHexadecimal", "0x{hex}", true},
                                           PortCase{"TrailingBlank", "{port} ", false},
                                           PortCase{"Letters", "abc", false},
                                           PortCase{"Empty", "", false},
                                           PortCase{"BlankInside", "33 09", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// The client library would cut a port above 65535 to 16 bits and reach another port; 0 stands for
// the default 3306.
TEST(PortRange, OnlyZeroTo65535IsAPort) {
    struct Case {
        const char* text;
        int port;  // -1: refused
    };
    // Both ends are checked in decimal and hex. "$FFFFFFFF" is refused rather than being read as
    // -1 or cut to 65535.
    for (const Case& c : {Case{"0", 0}, Case{"65535", 65535}, Case{"$FFFF", 65535}, Case{"99999", -1},
                          Case{"65536", -1}, Case{"-1", -1}, Case{"$FFFFFFFF", -1}}) {
        if (c.port >= 0) {
            EXPECT_EQ(panels::parsePort(c.text), c.port) << c.text;
            continue;
        }
        try {
            panels::parsePort(c.text);
            ADD_FAILURE() << "accepted " << c.text;
        } catch (const values::Error& failure) {
            // The range refusal is values::Error with its own message, not the integer-text one.
            EXPECT_EQ(std::string(failure.what()), "'" + std::string(c.text) + "' não é um número de porta válido");
        }
    }
}

TEST(ServerPanel, PortOutOfRangeNeverReachesAServer) {
    Panel panel;
    ASSERT_TRUE(panel.connect(portText(testsupport::serverPort())).has_value());
    // 99999 cut to 16 bits is 34463, 65536 + the server's port would be the server itself.
    const std::string wrapped = std::to_string(65536 + testsupport::serverPort());
    EXPECT_THROW(panel.connect(wrapped), values::Error);
    EXPECT_FALSE(panel.connection.connected());
    EXPECT_TRUE(panel.plainBoxes.empty());
}

// "localhost" with the port left empty is the local server's socket, as the MySQL clients take it:
// the files' (in MariaDB's groups as in [client]), else MYSQL_UNIX_PORT's; a port typed, or another
// host, is TCP as the panels always took it.
TEST(LocalSocket, LocalhostWithThePortLeftEmptyIsTheLocalServersSocket) {
    // mkdtemp writes the unique name into this array itself, so it must stay a writable array.
    char folder[] = "/tmp/conversor-socket-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/my.cnf";
    const std::string socket = testsupport::serverSocket();
    const db::OptionFileChoice only{db::OptionFileChoice::Kind::Only, path};
    const db::OptionFileChoice none{db::OptionFileChoice::Kind::None, ""};
    // How the server sees the link: "localhost" through the socket, "127.0.0.1:<port>" over TCP.
    auto linkHost = [](Panel& panel) {
        panel.query.open("SELECT host FROM information_schema.processlist WHERE id = connection_id()");
        return panel.query.field(0).asText();
    };
    // The same socket line is tried under [client] and under both MariaDB client groups, and the
    // file is rewritten for each.
    for (const char* group : {"client", "client-server", "client-mariadb"}) {
        SCOPED_TRACE(group);
        std::FILE* file = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(file);
        std::fprintf(file, "[%s]\nsocket=%s\n", group, socket.c_str());
        std::fclose(file);
        // Localhost with the port left empty takes the socket from the file. The connect then
        // reaches the server through it, which the server reports as host "localhost".
        const panels::ServerFields fields = panels::withOptionFiles({"localhost", "root", "", ""}, "source", only);
        EXPECT_EQ(fields.socket, socket);
        Panel panel;
        ASSERT_TRUE(panel.connect(fields)) << ::testing::PrintToString(panel.plainBoxes);
        EXPECT_EQ(linkHost(panel), "localhost");
    }

    // The variable is set only while the fields are built. Each field set keeps its resolved
    // socket, so the later connects do not depend on the environment.
    setenv("MYSQL_UNIX_PORT", socket.c_str(), 1);
    const panels::ServerFields usual = panels::withOptionFiles({"localhost", "root", "", ""}, "source", none);
    const panels::ServerFields typedPort =
        panels::withOptionFiles({"localhost", "root", "", std::to_string(testsupport::serverPort())}, "source", only);
    const panels::ServerFields otherHost = panels::withOptionFiles({"127.0.0.1", "root", "", ""}, "source", only);
    unsetenv("MYSQL_UNIX_PORT");
    std::remove(path.c_str());
    rmdir(folder);

    EXPECT_EQ(usual.socket, socket);
    Panel panel;
    ASSERT_TRUE(panel.connect(usual)) << ::testing::PrintToString(panel.plainBoxes);
    EXPECT_EQ(linkHost(panel), "localhost");

    // A typed port means TCP, even for localhost, so no socket is filled in.
    EXPECT_EQ(typedPort.socket, "");
    ASSERT_TRUE(panel.connect(typedPort)) << ::testing::PrintToString(panel.plainBoxes);
    EXPECT_EQ(linkHost(panel).rfind("127.0.0.1:", 0), 0u);

    // The design's rule for an empty port stands for any other host.
    EXPECT_EQ(otherHost.socket, "");
    // Another host with an empty port gets no socket, so the empty port text is refused when the
    // port is read.
    EXPECT_THROW(panel.connect(otherHost), values::Error);
}

// A panel starts from the files' host, user and port, the MySQL variables below them, the
// defaults below both; a password never.
TEST(StartingFields, FilesThenTheMysqlVariablesThenTheDefaults) {
    char folder[] = "/tmp/conversor-start-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string path = std::string(folder) + "/my.cnf";
    std::FILE* file = std::fopen(path.c_str(), "w");
    ASSERT_TRUE(file);
    // The file gives user and password under [client] and a port only under the source panel's
    // group.
    std::fputs("[client]\nuser=cli\npassword=p\n[conversor-source]\nport=3310\n", file);
    std::fclose(file);
    setenv("MYSQL_HOST", "env-host", 1);
    setenv("MYSQL_TCP_PORT", "4406", 1);
    const db::OptionFileChoice only{db::OptionFileChoice::Kind::Only, path};
    const panels::ServerFields defaults{"localhost", "root", "typed", "3309"};
    // Source takes user and port from the file, but never the file's password nor the default
    // "typed". The host comes from MYSQL_HOST because the file has no host.
    const panels::ServerFields source = panels::startingFields(defaults, "source", only);
    // Destination does not read the source group, so its port falls to MYSQL_TCP_PORT.
    const panels::ServerFields destination = panels::startingFields(defaults, "destination", only);
    unsetenv("MYSQL_TCP_PORT");
    const panels::ServerFields noFiles =
        panels::startingFields(defaults, "source", {db::OptionFileChoice::Kind::None, ""});
    const panels::ServerFields unusable =
        panels::startingFields(defaults, "source", {db::OptionFileChoice::Kind::Only, path + ".missing"});
    unsetenv("MYSQL_HOST");
    std::remove(path.c_str());
    rmdir(folder);

    EXPECT_EQ(source.host, "env-host");
    EXPECT_EQ(source.user, "cli");
    EXPECT_EQ(source.port, "3310");
    EXPECT_EQ(source.password, "");
    EXPECT_EQ(destination.port, "4406");
    EXPECT_EQ(noFiles.host, "env-host");
    EXPECT_EQ(noFiles.user, "root");
    EXPECT_EQ(noFiles.port, "3309");
    EXPECT_EQ(unusable.host, "localhost");
    EXPECT_EQ(unusable.port, "3309");
}

}  // namespace
