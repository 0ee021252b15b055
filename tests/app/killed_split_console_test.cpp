// The program killed while a table it fills from several lanes is being committed: before the first
// branch's commit every branch stays prepared and the table reads as it was; after it, the first
// branch's rows show and the others stay prepared. Either way the table stays held until the next
// run, which ends what was left the way the killed run had decided, and then converts as usual.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "tests/app/ConsoleProcess.h"
#include "tests/support/TestServer.h"

namespace {

struct Kill {
    const char* point;
    bool rowsShow;          // the first branch's rows, committed
    const char* endedHow;   // what the next run's report counts
};

class KilledSplit : public ::testing::TestWithParam<Kill> {};

TEST_P(KilledSplit, TheNextRunEndsWhatWasLeftAsDecided) {
    const Kill& kill = GetParam();
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec(
        "CREATE TABLE pontos (id INT PRIMARY KEY, matricula INT, controle VARCHAR(1), observacao VARCHAR(30))"
        " ENGINE=InnoDB;"
        "INSERT INTO pontos SELECT seq, seq % 97, IF(seq % 3, '*', ''), CONCAT('ponto ', seq) FROM seq_1_to_3000;"
        "CREATE TABLE cargos (id INT PRIMARY KEY); INSERT INTO cargos SELECT seq FROM seq_1_to_10;"
        "CREATE TABLE setores (id INT PRIMARY KEY); INSERT INTO setores SELECT seq FROM seq_1_to_10;"
        "ANALYZE TABLE pontos");
    destination.sql().exec(
        "CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, controle VARCHAR(1),"
        " observacao VARCHAR(30)) "
        "ENGINE=InnoDB; CREATE TABLE cargos (id INT); CREATE TABLE setores (id INT)");
    QTemporaryDir folder{QDir::tempPath() + QStringLiteral("/conversor-report-XXXXXX")};
    ASSERT_TRUE(folder.isValid());
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));

    consoletest::ConsoleCall call;
    call.arguments = {"--source",      "root@127.0.0.1:" + std::to_string(source.port()) + "/" + source.name(),
                      "--destination", "root@127.0.0.1:" + std::to_string(destination.port()) + "/" + destination.name(),
                      "--delete",      "--jobs", "4", "--split-above", "1000"};
    call.environment["CONVERSOR_FAULT_POINT"] = kill.point;
    const consoletest::ConsoleOutcome killed = consoletest::runConversor(call);
    ASSERT_EQ(killed.exitStatus, 137) << killed.out << killed.err;

    const long long rows = std::stoll(*destination.sql().value("SELECT COUNT(*) FROM pontos"));
    if (kill.rowsShow) {
        EXPECT_GT(rows, 0);
        EXPECT_LT(rows, 3000);
    } else {
        EXPECT_EQ(rows, 0);
    }
    // What stays prepared holds the table: a change of it waits.
    EXPECT_THROW(destination.sql().exec("SET SESSION lock_wait_timeout = 1, innodb_lock_wait_timeout = 1; ALTER TABLE pontos COMMENT 'preso'"),
                 std::exception);

    call.environment.clear();
    call.arguments.insert(call.arguments.end(), {"--report", reportPath.toStdString()});
    const consoletest::ConsoleOutcome next = consoletest::runConversor(call);
    ASSERT_EQ(next.exitStatus, 0) << next.out << next.err;
    EXPECT_EQ(*destination.sql().value("SELECT COUNT(*) FROM pontos"), "3000");
    EXPECT_EQ(*destination.sql().value("SELECT COUNT(DISTINCT idponto) FROM pontos"), "3000");
    EXPECT_EQ(*destination.sql().value("SELECT COUNT(*) FROM pontos p JOIN " + source.name() +
                                       ".pontos s ON s.matricula = p.matricula AND s.observacao = p.observacao"),
              "3000");
    destination.sql().exec("SET SESSION lock_wait_timeout = 5, innodb_lock_wait_timeout = 5; ALTER TABLE pontos COMMENT 'livre'");
    EXPECT_EQ(*destination.sql().value("SELECT COUNT(*) FROM information_schema.tables WHERE table_schema = '" +
                                       destination.name() + "' AND table_name = 'conversor_transacoes'"),
              "0");

    QFile file(reportPath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonObject recovered =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("recovered_branches")).toObject();
    EXPECT_GT(recovered.value(QString::fromUtf8(kill.endedHow)).toInt(), 0) << next.out;
    EXPECT_EQ(recovered.value(QStringLiteral("left")).toInt(), 0);
}

INSTANTIATE_TEST_SUITE_P(Points, KilledSplit,
                         ::testing::Values(Kill{"split-prepared", false, "rolled_back"},
                                           Kill{"split-first-commit", true, "committed"}),
                         [](const auto& info) { return std::string(info.param.rowsShow ? "AfterTheFirstCommit" : "BeforeAnyCommit"); });

}  // namespace
