// The program without a window over secure links and with the MySQL tools' conventions: TLS with
// a certificate check against a server that takes TLS links only, the server's own refusal of a
// plain link, passwords and CA from option files, a Unix socket; every login failure names its
// side and server.

#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <gtest/gtest.h>

#include "app/ErrorReport.h"
#include "tests/app/ConsoleProcess.h"
#include "tests/support/TestServer.h"
#include "tests/support/TlsServer.h"

namespace {

using consoletest::ConsoleCall;
using consoletest::ConsoleOutcome;
using consoletest::linesOf;
using consoletest::runConversor;
using testsupport::ScratchDatabase;

const std::string kNotVerified = "O certificado do servidor não pôde ser verificado (";

void fillSource(ScratchDatabase& source) {
    source.sql().exec("CREATE TABLE funcionarios (matricula INT, nome VARCHAR(40));"
                      "INSERT INTO funcionarios VALUES (1, 'Ana'), (2, 'João')");
}

void fillDestination(ScratchDatabase& destination) {
    destination.sql().exec(
        "CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(40))");
}

std::string address(const std::string& user, const ScratchDatabase& database) {
    return user + "@127.0.0.1:" + std::to_string(database.port()) + "/" + database.name();
}

std::string server(const std::string& user, int port) { return user + "@127.0.0.1:" + std::to_string(port); }

QJsonObject readReport(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// A login with a password on one server, with every right; it goes with the server or with this.
class ServerUser {
public:
    ServerUser(int port, const std::string& password) : admin_(port) {
        static std::atomic<int> counter{0};
        name_ = "tls_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        admin_.exec("CREATE USER '" + name_ + "'@'127.0.0.1' IDENTIFIED BY '" + password + "'");
        admin_.exec("GRANT ALL ON *.* TO '" + name_ + "'@'127.0.0.1'");
    }
    ~ServerUser() {
        try {
            admin_.exec("DROP USER IF EXISTS '" + name_ + "'@'127.0.0.1'");
        } catch (...) {
            // the throwaway server takes it with it
        }
    }
    const std::string& name() const { return name_; }

private:
    testsupport::SqlClient admin_;
    std::string name_;
};

// The source on the TLS server, the destination on the ctest fixture's server (no TLS there).
class ConsoleTls : public ::testing::Test {
protected:
    void SetUp() override {
        fillSource(source);
        fillDestination(destination);
    }

    // The cipher the TLS server agrees on with this client library, asked over the test's own link.
    std::string serversCipher() const {
        testsupport::SqlClient client(tls.port);
        return client.rows("show session status like 'Ssl_cipher'").at(0).at(1).value_or("");
    }

    std::string copiedRows() { return destination.sql().value("SELECT COUNT(*) FROM funcionarios").value_or(""); }

    const testsupport::TlsServer& tls = testsupport::tlsServer();
    testsupport::TempFolder files;
    ScratchDatabase source{"emptls", tls.port};
    ScratchDatabase destination{"empplain"};
};

TEST_F(ConsoleTls, VerifiedTlsCopiesAndTheReportAndPlanNameTheCipher) {
    const std::string report = files.path() + "/report.json";
    ConsoleCall c;
    c.arguments = {"--no-defaults", "--source",
                   address("root", source) + "?ssl-mode=VERIFY_IDENTITY&ssl-ca=" + tls.caFile, "--destination",
                   address("root", destination), "--report", report};
    const ConsoleOutcome run = runConversor(c);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(copiedRows(), "2");

    const QJsonObject written = readReport(report);
    const std::string cipher = serversCipher();
    ASSERT_FALSE(cipher.empty());
    const QJsonObject sourceTls = written["source_tls"].toObject();
    EXPECT_EQ(sourceTls["cipher"].toString().toStdString(), cipher);
    EXPECT_TRUE(sourceTls["protocol"].toString().startsWith(QStringLiteral("TLSv"))) << run.out;
    // PREFERRED, the default, against a server without TLS: a plain link that works.
    EXPECT_TRUE(written["destination_tls"].isNull());

    ConsoleCall plan = c;
    plan.arguments.resize(5);
    plan.arguments.push_back("--plan");
    const ConsoleOutcome planned = runConversor(plan);
    ASSERT_EQ(planned.exitStatus, 0) << planned.err;
    const std::vector<std::string> lines = linesOf(planned.out);
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[2], "criptografia da origem: " + sourceTls["protocol"].toString().toStdString() + ", " + cipher);
    EXPECT_EQ(lines[3], "criptografia do destino: nenhuma");
}

TEST_F(ConsoleTls, AWrongCaFailsTheLoginAsACertificateNotVerified) {
    ConsoleCall c;
    c.arguments = {"--no-defaults", "--source",
                   address("root", source) + "?ssl-mode=VERIFY_CA&ssl-ca=" + tls.otherCaFile, "--destination",
                   address("root", destination)};
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.out, "");
    const std::string start = "Origem " + server("root", tls.port) + ": " + kNotVerified;
    EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
    EXPECT_EQ(copiedRows(), "0");
}

TEST_F(ConsoleTls, APlainLinkIsRefusedByTheServerInItsOwnWordsNamingTheSide) {
    // The TLS server as the destination this time, asked for a plain link.
    ScratchDatabase tlsDestination("emptlsdst", tls.port);
    fillDestination(tlsDestination);
    ConsoleCall c;
    c.arguments = {"--no-defaults", "--source", address("root", destination), "--destination",
                   address("root", tlsDestination) + "?ssl-mode=DISABLED"};
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 1);
    const std::string start = "Destino " + server("root", tls.port) + ": Access denied for user 'root'@'127.0.0.1'";
    EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
}

TEST_F(ConsoleTls, PasswordsAndTheCaComeFromTheDefaultsFileGroupBySide) {
    ServerUser ana(tls.port, "S3gredo!");
    ServerUser bia(testsupport::serverPort(), "D3stino!");
    // [client]'s password is wrong for both: each side's own group must win over it.
    const std::string defaults = files.write("defaults.cnf",
                                       "[conversor-source]\npassword = \"S3gredo!\"\nssl-mode=VERIFY_IDENTITY\n"
                                       "ssl_ca=" + tls.caFile + "\n[client]\npassword=errada\n"
                                       "[conversor-destination]\npassword=D3stino! # da portaria\n");
    ConsoleCall c;
    c.arguments = {"--defaults-file", defaults, "--source", address(ana.name(), source), "--destination",
                   address(bia.name(), destination), "--report", files.path() + "/r.json"};
    const ConsoleOutcome run = runConversor(c);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(copiedRows(), "2");
    EXPECT_EQ(readReport(files.path() + "/r.json")["source_tls"].toObject()["cipher"].toString().toStdString(),
              serversCipher());

    // The environment's password comes before the files'; the failure names the destination.
    c.environment = {{"CONVERSOR_DESTINATION_PASSWORD", "errada"}};
    const ConsoleOutcome refused = runConversor(c);
    EXPECT_EQ(refused.exitStatus, 1);
    const std::string start = "Destino " + server(bia.name(), testsupport::serverPort()) +
                              ": Access denied for user '" + bia.name() + "'@'127.0.0.1' (using password: YES)";
    EXPECT_EQ(refused.err.substr(0, start.size()), start) << refused.err;
}

TEST_F(ConsoleTls, TheStandardFilesGiveThePasswordUnlessNoDefaults) {
    ServerUser ana(tls.port, "S3gredo!");
    const std::string home = files.path() + "/home";
    files.write("home/.my.cnf", "[conversor-source]\npassword=S3gredo!\n");
    ConsoleCall c;
    c.arguments = {"--source", address(ana.name(), source), "--destination", address("root", destination), "--plan"};
    c.environment = {{"HOME", home}, {"CONVERSOR_DESTINATION_PASSWORD", ""}};
    const ConsoleOutcome run = runConversor(c);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    // PREFERRED without a CA: encrypted, the server offering TLS.
    EXPECT_EQ(linesOf(run.out).at(2).substr(0, 28), "criptografia da origem: TLSv");

    c.arguments.push_back("--no-defaults");
    const ConsoleOutcome refused = runConversor(c);
    EXPECT_EQ(refused.exitStatus, 1);
    const std::string message = "Origem " + server(ana.name(), tls.port) + ": Access denied for user '" +
                                ana.name() + "'@'127.0.0.1' (using password: NO)";
    EXPECT_EQ(refused.err, app::errorReportText(message).toStdString() + "\n");
}

TEST_F(ConsoleTls, ASocketLogsInAndCopies) {
    ScratchDatabase local("empsock");
    fillSource(local);
    const std::string socket = testsupport::serverSocket();
    ConsoleCall c;
    c.arguments = {"--no-defaults", "--source", "root@localhost/" + local.name() + "?socket=" + socket,
                   "--destination", address("root", destination)};
    const ConsoleOutcome run = runConversor(c);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(copiedRows(), "2");

    c.arguments.push_back("--plan");
    const ConsoleOutcome planned = runConversor(c);
    ASSERT_EQ(planned.exitStatus, 0) << planned.err;
    EXPECT_EQ(linesOf(planned.out).at(0), "origem: root@localhost/" + local.name() + " (socket " + socket + ")");
}

// "localhost" without a port is the local server's socket, as the MySQL clients take it: the one
// the option files give (here in MariaDB's [client-server], where Debian keeps it), else
// MYSQL_UNIX_PORT's; with a port it stays TCP.
TEST_F(ConsoleTls, LocalhostWithoutAPortIsTheLocalServersSocket) {
    ScratchDatabase local("empsock");
    fillSource(local);
    const std::string socket = testsupport::serverSocket();
    const testsupport::TempFolder folder;
    const std::string files = folder.write("my.cnf", "[client-server]\nsocket = " + socket + "\n");
    const std::string viaSocket = "root@localhost/" + local.name();
    const std::string shown = "origem: " + viaSocket + " (socket " + socket + ")";

    ConsoleCall fromFiles;
    fromFiles.arguments = {"--defaults-file", files,           "--source",
                           viaSocket,         "--destination", address("root", destination)};
    const ConsoleOutcome run = runConversor(fromFiles);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(copiedRows(), "2");

    ConsoleCall usual;
    usual.arguments = {"--no-defaults", "--plan", "--source", viaSocket, "--destination", address("root", destination)};
    usual.environment = {{"MYSQL_UNIX_PORT", socket}};
    const ConsoleOutcome planned = runConversor(usual);
    ASSERT_EQ(planned.exitStatus, 0) << planned.err;
    EXPECT_EQ(linesOf(planned.out).at(0), shown);

    ConsoleCall withPort = usual;
    withPort.arguments[3] = "root@localhost:" + std::to_string(testsupport::serverPort()) + "/" + local.name();
    const ConsoleOutcome overTcp = runConversor(withPort);
    ASSERT_EQ(overTcp.exitStatus, 0) << overTcp.err;
    EXPECT_EQ(linesOf(overTcp.out).at(0), "origem: " + withPort.arguments[3]);
}

}  // namespace
