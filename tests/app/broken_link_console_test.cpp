// A write to a socket or a pipe whose other end has closed never ends the program by SIGPIPE: a
// destination server that goes away while the program writes a statement to it, on a plain link
// and on a TLS link, is a lost link the run reports; a closed standard output loses only the
// output. The program starts with SIGPIPE at its default, as a shell starts it.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <ostream>
#include <string>

#include "tests/app/ConsoleProcess.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TestServer.h"
#include "tests/support/TlsServer.h"

namespace {

using testsupport::ScratchDatabase;

struct CutCase {
    const char* name;
    bool tls;  // the destination on the server that takes TLS links only
};

void PrintTo(const CutCase& c, std::ostream* out) { *out << c.name; }

class ServerGoneWhileWriting : public ::testing::TestWithParam<CutCase> {};

TEST_P(ServerGoneWhileWriting, IsALostLinkTheRunReports) {
    const CutCase& c = GetParam();
    const int destinationPort = c.tls ? testsupport::tlsServer().port : testsupport::serverPort();
    ScratchDatabase source("empsrc");
    ScratchDatabase destination("empdst", destinationPort);
    // A row of 12 MB, written in a statement of its own: three times what the client's socket can
    // hold, so the program is still writing it when the link is cut a megabyte in.
    source.sql().exec(
        "CREATE TABLE funcionarios (matricula INT, nome LONGTEXT); "
        "INSERT INTO funcionarios VALUES (1, 'Ana'), (2, repeat('x', 12000000)), (3, 'Bia')");
    destination.sql().exec("CREATE TABLE funcionarios (matricula INT, nome LONGTEXT)");
    testsupport::LoopbackProxy proxy(destinationPort,
                                     c.tls ? testsupport::ProxyTraffic::Encrypted : testsupport::ProxyTraffic::Packets);
    proxy.cutWhenAClientHasSent(std::size_t{1} << 20);
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/conversor-report-XXXXXX"));
    const std::string report = folder.filePath(QStringLiteral("relatorio.json")).toStdString();

    consoletest::ConsoleCall call;
    const std::string tls = c.tls ? "?ssl-mode=VERIFY_IDENTITY&ssl-ca=" + testsupport::tlsServer().caFile : "";
    call.arguments = {"--no-defaults",
                      "--source",
                      "root@127.0.0.1:" + std::to_string(source.port()) + "/" + source.name(),
                      "--destination",
                      "root@127.0.0.1:" + std::to_string(proxy.port()) + "/" + destination.name() + tls,
                      "--report",
                      report};
    const consoletest::ConsoleOutcome run = consoletest::runConversor(call);

    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal << "\n" << run.out << run.err;
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    EXPECT_GE(proxy.cuts(), 1);
    const std::vector<std::string> errors = consoletest::linesOf(run.err);
    ASSERT_FALSE(errors.empty()) << run.out;
    const std::string side = "Destino root@127.0.0.1:" + std::to_string(proxy.port()) + ": Erro SQL: ";
    EXPECT_EQ(errors.back().substr(0, side.size()), side) << run.err;
    // The client library's words after that depend on where the write failed ("Lost connection to
    // server during query", "Server has gone away", "TLS/SSL error: unexpected eof while reading").
    QFile file(QString::fromStdString(report));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject written = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(written["outcome"].toString().toStdString(), "failed");
    ASSERT_EQ(written["tables"].toArray().size(), 1);
    EXPECT_EQ(written["tables"].toArray()[0].toObject()["outcome"].toString().toStdString(), "failed");
    // Nothing of the table was committed.
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM funcionarios"), "0");
}

INSTANTIATE_TEST_SUITE_P(Links, ServerGoneWhileWriting,
                         ::testing::Values(CutCase{"Plain", false}, CutCase{"Tls", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Nobody reads the output any more (a `| head` that has ended): the program still ends by itself.
TEST(ClosedOutput, EndsTheProgramByItselfNotBySigpipe) {
    consoletest::ConsoleCall call;
    call.arguments = {"--version"};
    call.outputClosed = true;
    const consoletest::ConsoleOutcome run = consoletest::runConversor(call);
    EXPECT_EQ(run.signal, 0) << "ended by signal " << run.signal;
    EXPECT_NE(run.exitStatus, -1);
}

}  // namespace
