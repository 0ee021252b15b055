// The command line's run when a link stops answering or cannot be had: a network gone silent
// mid-table (a loopback proxy that stops forwarding, both sockets kept open) ends the run once the
// silence passes --net-timeout, naming the side, or at once on a signal; an account allowed one
// connection, whose server refuses the monitor's link, is stopped all the same. The InnoDB table
// is as it was before the run, and the report says what happened.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <optional>
#include <ostream>
#include <thread>

#include "tests/app/ConsoleProcess.h"
#include "tests/app/HeldTable.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TestServer.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Row;
using testsupport::ScratchDatabase;

std::string address(const std::string& user, int port, const ScratchDatabase& database) {
    return user + "@127.0.0.1:" + std::to_string(port) + "/" + database.name();
}

class ConsoleRunFixture : public ::testing::Test {
protected:
    void SetUp() override {
        source.sql().exec("CREATE TABLE funcionarios (matricula INT, nome VARCHAR(200)); "
                          "INSERT INTO funcionarios SELECT seq, repeat('x', 200) FROM seq_1_to_50000");
        destination.sql().exec(
            "CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(200)) "
            "ENGINE=InnoDB; INSERT INTO funcionarios (matricula, nome) VALUES (99, 'antigo')");
        held.emplace(destination, "funcionarios");
        ASSERT_TRUE(reportFolder.isValid());
    }

    QJsonObject report() {
        QFile file(reportPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << reportPath.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    // Once the server has let go of the run's links (it notices them gone), the table as it is.
    std::vector<Row> destinationRows() {
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (destination.sql().value("SELECT COUNT(*) FROM information_schema.processlist WHERE db = '" +
                                       destination.name() + "' AND id <> connection_id()") !=
                   std::optional<std::string>("0") &&
               std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(20ms);
        return destination.sql().rows("SELECT matricula, nome FROM funcionarios ORDER BY idponto");
    }

    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};
    std::optional<canceltest::HeldTable> held;
    QTemporaryDir reportFolder{QDir::tempPath() + QStringLiteral("/conversor-report-XXXXXX")};
    QString reportPath = reportFolder.filePath(QStringLiteral("relatorio.json"));
};

struct SilentCase {
    const char* name;
    bool onDestination;  // the destination goes through the proxy, else the source
    int signal;          // sent during the silence; 0: none, the bound ends the run
    int exitStatus;
    const char* lastError;
    const char* outcome;
};

void PrintTo(const SilentCase& c, std::ostream* out) { *out << c.name; }

class SilentConsole : public ConsoleRunFixture, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(SilentConsole, TheRunEndsInItsBoundWithTheTableAsItWas) {
    const SilentCase& c = GetParam();
    std::optional<testsupport::LoopbackProxy> proxy(std::in_place);
    const int port = testsupport::serverPort();
    consoletest::ConsoleCall call;
    call.arguments = {"--source", address("root", c.onDestination ? port : proxy->port(), source),
                      "--destination", address("root", c.onDestination ? proxy->port() : port, destination),
                      "--delete", "--report", reportPath.toStdString(), "--net-timeout", c.signal ? "600" : "2"};
    // Mid-table the run waits for the holder; then the network goes silent and the holder lets go.
    call.awaited = "Tabela: funcionarios";
    bool waited = false;
    call.whenShown = [&] {
        waited = held->waitUntilTheRunWaits();
        proxy->goSilent();
        held->release();
    };
    call.signalWhenShown = c.signal;
    const consoletest::ConsoleOutcome run = consoletest::runConversor(call);

    ASSERT_TRUE(waited) << held->seen << run.out << run.err;
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_EQ(consoletest::linesOf(run.err).back(), c.lastError) << run.err;
    const QJsonObject written = report();
    EXPECT_EQ(written["outcome"].toString().toStdString(), c.outcome);
    const QJsonArray tables = written["tables"].toArray();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]["outcome"].toString().toStdString(), c.outcome);
    proxy.reset();
    EXPECT_EQ(destinationRows(), (std::vector<Row>{Row{"99", "antigo"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Sides, SilentConsole,
    ::testing::Values(
        SilentCase{"DestinationSilent", true, 0, 1, "Destino: o servidor não responde há 2 s.", "failed"},
        SilentCase{"SourceSilent", false, 0, 1, "Origem: o servidor não responde há 2 s.", "failed"},
        SilentCase{"DestinationSilentSigterm", true, SIGTERM, 143, "Conversão interrompida.", "interrupted"},
        SilentCase{"SourceSilentSigint", false, SIGINT, 130, "Conversão interrompida.", "interrupted"}),
    [](const auto& info) { return std::string(info.param.name); });

// The destination's account may have one connection: the server refuses the link that would
// interrupt the waiting statement, and the stop shuts the run's own socket instead.
class FewConnections : public ConsoleRunFixture {
protected:
    void TearDown() override { testsupport::SqlClient(port).exec("DROP USER IF EXISTS '" + user + "'@'%'"); }

    int port = testsupport::serverPort();
    std::string user = "few_" + destination.name();
};

TEST_F(FewConnections, AStopMidTableEndsTheRunWithoutASecondLink) {
    testsupport::SqlClient admin(port);
    admin.exec("CREATE USER '" + user + "'@'%' WITH MAX_USER_CONNECTIONS 1");
    admin.exec("GRANT ALL ON `" + destination.name() + "`.* TO '" + user + "'@'%'");
    consoletest::ConsoleCall call;
    call.arguments = {"--source", address("root", port, source), "--destination", address(user, port, destination),
                      "--delete", "--report", reportPath.toStdString()};
    call.awaited = "Tabela: funcionarios";
    bool waited = false;
    call.whenShown = [&] { waited = held->waitUntilTheRunWaits(); };
    call.signalWhenShown = SIGINT;
    const consoletest::ConsoleOutcome run = consoletest::runConversor(call);

    ASSERT_TRUE(waited) << held->seen << run.out << run.err;
    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_EQ(consoletest::linesOf(run.err).back(), "Conversão interrompida.") << run.err;
    EXPECT_EQ(report()["outcome"].toString(), QStringLiteral("interrupted"));
    // What the run does without, said once.
    const std::string refused = "Destino: o servidor recusou mais uma conexão (";
    ASSERT_NE(run.out.find(refused), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(refused, run.out.find(refused) + 1), std::string::npos) << run.out;
    // The server holds the run's insert until the holder lets go; then it finds the link gone.
    held->release();
    EXPECT_EQ(destinationRows(), (std::vector<Row>{Row{"99", "antigo"}}));
}

// The source's account may have one connection: a big table, which the copy would stream and count
// on links of their own, is read whole on the source's link instead, and copied all the same.
class FewConnectionsSource : public ConsoleRunFixture {
protected:
    void TearDown() override { testsupport::SqlClient(port).exec("DROP USER IF EXISTS '" + user + "'@'%'"); }

    int port = testsupport::serverPort();
    std::string user = "few_" + source.name();
};

TEST_F(FewConnectionsSource, ABigTableIsReadWholeAndCopied) {
    held->release();
    testsupport::SqlClient admin(port);
    admin.exec("CREATE USER '" + user + "'@'%' WITH MAX_USER_CONNECTIONS 1");
    admin.exec("GRANT ALL ON `" + source.name() + "`.* TO '" + user + "'@'%'");
    consoletest::ConsoleCall call;
    call.arguments = {"--source", address(user, port, source), "--destination", address("root", port, destination),
                      "--delete", "--report", reportPath.toStdString()};
    const consoletest::ConsoleOutcome run = consoletest::runConversor(call);

    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_NE(run.out.find("Origem: o servidor recusou mais uma conexão ("), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("Tabela: funcionarios OK!"), std::string::npos) << run.out;
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM funcionarios"), "50000");
}

}  // namespace
