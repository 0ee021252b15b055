// Stopping the command line's run: SIGINT or SIGTERM mid-table ends it as interrupted, not at once.
// Standard error says "Conversão interrompida.", the report says "interrupted" for the run and for
// the table in work, the exit status is the shell's for the signal; an InnoDB table is as it was
// before the run.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <optional>

#include "tests/app/ConsoleProcess.h"
#include "tests/app/HeldTable.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;
using testsupport::ScratchDatabase;

struct CancelCase {
    const char* name;
    int signal;
    const char* engine;
    int exitStatus;
};

class CancelConsole : public ::testing::TestWithParam<CancelCase> {
protected:
    void SetUp() override {
        source.sql().exec(R"(
            CREATE TABLE funcionarios (matricula INT, nome VARCHAR(30));
            INSERT INTO funcionarios VALUES (10, 'Zoë'), (20, 'João'), (30, 'Ana');)");
        destination.sql().exec(std::string(R"(
            CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(30))
                ENGINE=)") + GetParam().engine + R"(;
            INSERT INTO funcionarios (matricula, nome) VALUES (99, 'antigo');)");
        held.emplace(destination, "funcionarios");
        ASSERT_TRUE(reportFolder.isValid());
    }

    static std::string address(const ScratchDatabase& database) {
        return "root@127.0.0.1:" + std::to_string(testsupport::serverPort()) + "/" + database.name();
    }

    QJsonObject report() {
        QFile file(reportPath);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << reportPath.toStdString();
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};
    std::optional<canceltest::HeldTable> held;
    QTemporaryDir reportFolder{QDir::tempPath() + QStringLiteral("/conversor-report-XXXXXX")};
    QString reportPath = reportFolder.filePath(QStringLiteral("relatorio.json"));
};

TEST_P(CancelConsole, SignalMidTableStopsTheRunAndWritesTheReport) {
    consoletest::ConsoleCall call;
    call.arguments = {"--source", address(source), "--destination", address(destination), "--delete", "--report",
                      reportPath.toStdString()};
    // The table's line is out; the signal goes once the run waits mid-table for the holder.
    call.awaited = "Tabela: funcionarios";
    bool waited = false;
    call.whenShown = [&] { waited = held->waitUntilTheRunWaits(); };
    call.signalWhenShown = GetParam().signal;
    const consoletest::ConsoleOutcome run = consoletest::runConversor(call);

    ASSERT_TRUE(run.shownWhileRunning);
    ASSERT_TRUE(waited) << held->seen << run.out << run.err;
    EXPECT_EQ(run.exitStatus, GetParam().exitStatus) << run.err;
    EXPECT_EQ(consoletest::linesOf(run.err).back(), "Conversão interrompida.") << run.err;
    EXPECT_EQ(run.out.find("Fim da conversão"), std::string::npos);

    const QJsonObject written = report();
    EXPECT_EQ(written["outcome"].toString(), QStringLiteral("interrupted"));
    EXPECT_EQ(written["failure"].toString(), QStringLiteral("Conversão interrompida."));
    const QJsonArray tables = written["tables"].toArray();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]["name"].toString(), QStringLiteral("funcionarios"));
    EXPECT_EQ(tables[0]["outcome"].toString(), QStringLiteral("interrupted"));
    // InnoDB: every row was read and waited with its insert. MyISAM waited for the table before
    // reading. None stays.
    EXPECT_EQ(tables[0]["rows_read"].toInteger(), std::string(GetParam().engine) == "InnoDB" ? 3 : 0);
    EXPECT_EQ(tables[0]["rows_inserted"].toInteger(), 0);

    // InnoDB: the table's delete was rolled back. MyISAM: nothing was written before the wait.
    EXPECT_EQ(destination.sql().rows("SELECT matricula, nome FROM funcionarios ORDER BY idponto"),
              (std::vector<Row>{Row{"99", "antigo"}}));
}

// Killed where no handler runs: the report the run wrote as it started says it was running, and
// nothing of the run before (here a report that said "succeeded") is left.
class CancelConsoleKilled : public CancelConsole {};

TEST_P(CancelConsoleKilled, LeavesTheReportSayingTheRunWasRunning) {
    {
        QFile previous(reportPath);
        ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
        previous.write(R"({"outcome": "succeeded", "tables": []})");
    }
    consoletest::ConsoleCall call;
    call.arguments = {"--source", address(source), "--destination",         address(destination),
                      "--delete", "--report",      reportPath.toStdString()};
    call.awaited = "Tabela: funcionarios";
    bool waited = false;
    call.whenShown = [&] { waited = held->waitUntilTheRunWaits(); };
    call.signalWhenShown = GetParam().signal;
    const consoletest::ConsoleOutcome run = consoletest::runConversor(call);

    ASSERT_TRUE(run.shownWhileRunning);
    ASSERT_TRUE(waited) << held->seen << run.out << run.err;
    EXPECT_EQ(run.exitStatus, -1);  // ended by the signal
    const QJsonObject written = report();
    EXPECT_EQ(written["outcome"].toString(), QStringLiteral("running"));
    EXPECT_TRUE(written["finished"].isNull());
    EXPECT_TRUE(written["failure"].isNull());
    EXPECT_EQ(written["source"].toString().toStdString(), address(source));
    EXPECT_EQ(written["delete"], QJsonValue(true));
    EXPECT_TRUE(QDateTime::fromString(written["started"].toString(), Qt::ISODateWithMs).isValid());
    // Nothing but the report is left in its folder.
    EXPECT_EQ(QDir(reportFolder.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"relatorio.json"});
}

INSTANTIATE_TEST_SUITE_P(Sigkill, CancelConsoleKilled,
                         ::testing::Values(CancelCase{"SigkillInnoDB", SIGKILL, "InnoDB", -1}),
                         [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(
    SignalsAndEngines, CancelConsole,
    ::testing::Values(CancelCase{"SigintInnoDB", SIGINT, "InnoDB", 130},
                      CancelCase{"SigtermInnoDB", SIGTERM, "InnoDB", 143},
                      CancelCase{"SigintMyISAM", SIGINT, "MyISAM", 130},
                      CancelCase{"SigtermMyISAM", SIGTERM, "MyISAM", 143}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
