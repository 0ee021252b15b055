// The program run as a child whose destination link drops right after its table's COMMIT went to
// the server (a loopback proxy in between), the table refilled with as many rows as it had, so that
// a count cannot tell whether the commit was made: the log says so, the report's table is
// in_doubt, and the run ends failed.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/ConsoleProcess.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TestServer.h"

namespace {

TEST(ConsoleLostCommit, TableInDoubtIsLoggedReportedAndTheRunFails) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE funcionarios (matricula INT, nome VARCHAR(30));"
                      "INSERT INTO funcionarios VALUES (10, 'Zoë'), (20, 'João'), (30, 'Ana');");
    destination.sql().exec("CREATE TABLE funcionarios (matricula INT, nome VARCHAR(30)) ENGINE=InnoDB;"
                           "INSERT INTO funcionarios VALUES (1, 'a'), (2, 'b'), (3, 'c');");
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/conversor-report-XXXXXX")};
    ASSERT_TRUE(folder.isValid());
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));
    // Every link of the program to the destination goes through the proxy; only the COMMIT's drops.
    testsupport::LoopbackProxy proxy(destination.port());
    proxy.dropAfterNextCommit();

    consoletest::ConsoleCall call;
    call.arguments = {"--source",
                      "root@127.0.0.1:" + std::to_string(source.port()) + "/" + source.name(),
                      "--destination",
                      "root@127.0.0.1:" + std::to_string(proxy.port()) + "/" + destination.name(),
                      "--delete",
                      "--report",
                      reportPath.toStdString()};
    const consoletest::ConsoleOutcome run = consoletest::runConversor(call);

    EXPECT_TRUE(proxy.commitDropped());
    EXPECT_EQ(run.exitStatus, 1) << run.err;
    const std::vector<std::string> lines = consoletest::linesOf(run.out);
    const auto tableLine = std::find(lines.begin(), lines.end(), "Tabela: funcionarios");
    ASSERT_NE(tableLine, lines.end()) << run.out;
    ASSERT_NE(tableLine + 1, lines.end()) << run.out;
    EXPECT_EQ(tableLine[1], "não foi possível confirmar se a tabela funcionarios foi gravada") << run.out;
    EXPECT_EQ(run.out.find("Fim da conversão"), std::string::npos);
    EXPECT_NE(run.err.find("Lost connection"), std::string::npos) << run.err;

    QFile file(reportPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(report["outcome"].toString(), QStringLiteral("failed"));
    const QJsonArray tables = report["tables"].toArray();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]["outcome"].toString(), QStringLiteral("in_doubt"));
    EXPECT_TRUE(tables[0]["commit_answer_lost"].toBool());
    EXPECT_EQ(tables[0]["rows_read"].toInteger(), 3);
    EXPECT_EQ(tables[0]["rows_inserted"].toInteger(), 3);
    // It was made: the proxy passed the COMMIT on before it dropped the link.
    EXPECT_EQ(destination.sql().value("SELECT GROUP_CONCAT(matricula ORDER BY matricula) FROM funcionarios"),
              std::optional<std::string>("10,20,30"));
}

}  // namespace
