// The program run as a child after a killed run left its prepared branches in the destination:
// the plan says what the run would do with them and writes nothing; the run ends them before its
// first table (its delete would otherwise wait for their row locks), says so in the log, and the
// report counts them.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include "tests/app/ConsoleProcess.h"
#include "tests/conversion/KilledRun.h"

namespace {

TEST(ConsoleRecovery, ARunEndsWhatAKilledRunLeftLogsItAndReportsIt) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE t (id INT PRIMARY KEY); INSERT INTO t VALUES (1), (2), (3)");
    destination.sql().exec("CREATE TABLE t (id INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO t VALUES (9)");
    // Killed with both branches prepared and none committed: undecided.
    const std::string gtrid = conversion::newRunId(destination.name());
    const conversion::BranchId branches[] = {{gtrid, "1"}, {gtrid, "0"}};
    // Each branch inserts its own row, 50 or 51, and is left prepared in the destination; neither
    // row may show at the end.
    for (const auto& [id, row, mark] : {std::tuple{branches[0], 50, 0}, std::tuple{branches[1], 51, 2}})
        testsupport::PreparedBranch(destination.port(), destination.name(),
                                    {id, "INSERT INTO t VALUES (" + std::to_string(row) + ")", mark})
            .close(destination.sql());
    // The gtrid in this prefix ties both the plan's and the run's log lines to these two branches.
    const std::string line = "Transações de uma conversão interrompida (" + gtrid + "): ";
    const std::vector<std::string> sides = {"--source", "root@127.0.0.1:" + std::to_string(source.port()) + "/" + source.name(),
                                            "--destination",
                                            "root@127.0.0.1:" + std::to_string(destination.port()) + "/" +
                                                destination.name()};

    consoletest::ConsoleCall plan;
    plan.arguments = sides;
    plan.arguments.push_back("--plan");
    const consoletest::ConsoleOutcome planned = consoletest::runConversor(plan);
    EXPECT_EQ(planned.exitStatus, 0) << planned.err;
    const std::vector<std::string> planLines = consoletest::linesOf(planned.out);
    // The plan counts both branches as to be undone and, as the next loop checks, leaves them
    // prepared.
    EXPECT_NE(std::find(planLines.begin(), planLines.end(), line + "2 a desfazer na próxima conversão"),
              planLines.end())
        << planned.out;
    for (const conversion::BranchId& branch : branches)
        EXPECT_TRUE(testsupport::listedPrepared(destination.sql(), branch));

    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/conversor-report-XXXXXX")};
    ASSERT_TRUE(folder.isValid());
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));
    consoletest::ConsoleCall run;
    run.arguments = sides;
    // --delete clears the 9 already in t, so only the source's rows should remain afterwards.
    for (const char* argument : {"--delete", "--report"}) run.arguments.push_back(argument);
    run.arguments.push_back(reportPath.toStdString());
    const consoletest::ConsoleOutcome ran = consoletest::runConversor(run);

    EXPECT_EQ(ran.exitStatus, 0) << ran.err;
    const std::vector<std::string> lines = consoletest::linesOf(ran.out);
    const auto told = std::find(lines.begin(), lines.end(), line + "2 desfeitas");
    const auto table = std::find(lines.begin(), lines.end(), "Tabela: t OK!");
    EXPECT_NE(told, lines.end()) << ran.out;
    // Iterator order is line order: the recovery line has to come before the table's OK line.
    EXPECT_LT(told, table) << ran.out;
    for (const conversion::BranchId& branch : branches)
        EXPECT_FALSE(testsupport::listedPrepared(destination.sql(), branch));
    // The 9 went with --delete and 50 and 51 were rolled back, leaving exactly the source's three
    // rows.
    EXPECT_EQ(destination.sql().value("SELECT GROUP_CONCAT(id ORDER BY id) FROM t"), "1,2,3");
    // No conversor_transacoes table may be left in the destination once the run has ended.
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = "
                                      "database() AND table_name = 'conversor_transacoes'"),
              "0");

    QFile file(reportPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject report = QJsonDocument::fromJson(file.readAll()).object();
    EXPECT_EQ(report["outcome"].toString(), QStringLiteral("succeeded"));
    // Both branches were undecided, so both count as rolled back, with none committed and none
    // left over.
    EXPECT_EQ(report["recovered_branches"].toObject(), (QJsonObject{{"committed", 0}, {"rolled_back", 2}, {"left", 0}}));
}

}  // namespace
