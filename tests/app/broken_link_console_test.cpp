// A write to a socket or a pipe whose other end has closed never ends the program by SIGPIPE: a
// destination server that goes away while the program writes a statement to it, on a plain link
// and on a TLS link, is a lost link the run reports; a closed standard output loses only the
// output. The program starts with SIGPIPE at its default, as a shell starts it.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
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
    // Some 10 MB to write: the link is cut in the middle of the inserts, whatever their size.
    source.sql().exec(
        "CREATE TABLE funcionarios (matricula INT, nome VARCHAR(200)); "
        "INSERT INTO funcionarios SELECT seq, repeat('x', 200) FROM seq_1_to_50000");
    destination.sql().exec("CREATE TABLE funcionarios (matricula INT, nome VARCHAR(200))");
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
    // The client library's words for a lost link: which one depends on where the write failed.
    const std::string said = errors.back().substr(std::min(side.size(), errors.back().size()));
    EXPECT_TRUE(said == "Lost connection to server during query." || said == "Server has gone away.") << run.err;
    QFile file(QString::fromStdString(report));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object()["outcome"].toString().toStdString(), "failed");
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
