// The program without a window, run as a child process with no display in its environment, the way
// a script or a person over SSH runs it; set beside the window doing the same job on twin databases.
// Either may reach its destination through the face of a MySQL server (multi-row statements instead
// of array binding): the log, the rows and the report stay the same.

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "app/DatabaseObjects.h"
#include "app/ErrorReport.h"
#include "app/SystemLocale.h"
#include "conversion/ConversionRun.h"
#include "panels/ServerPanel.h"
#include "tests/app/ConsoleProcess.h"
#include "tests/app/WindowTesting.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/support/MysqlFace.h"
#include "tests/support/TestServer.h"

#include "tests/app/ConsoleFixture.h"

namespace {

using namespace consoletest;
using testsupport::Row;
using testsupport::ScratchDatabase;


// Which side reaches its destination through a MySQL face of the server.
enum class MysqlSide { Neither, Console, Window };

class ConsoleBesideWindow : public ConsoleTest, public ::testing::WithParamInterface<std::tuple<bool, MysqlSide>> {};

TEST_P(ConsoleBesideWindow, SameLogLinesAndSameDestinationAsTheWindow) {
    const auto [deleteFirst, mysqlSide] = GetParam();
    testsupport::MysqlFace face;
    const int direct = testsupport::serverPort();
    convertInTheWindow(twin, deleteFirst, mysqlSide == MysqlSide::Window ? face.port() : direct);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    ASSERT_EQ(boxes.boxes[0].kind, app::BoxKind::Information);

    const ConsoleOutcome run = runConversor(call(destination, deleteFirst ? std::vector<std::string>{"--delete"}
                                                                          : std::vector<std::string>{},
                                                 mysqlSide == MysqlSide::Console ? face.port() : direct));
    EXPECT_EQ(face.greetings() > 0, mysqlSide != MysqlSide::Neither);
    // A MySQL 8 login starts with caching_sha2_password: the program loaded that plugin from the
    // client library's own folder. Without it the library answers "dummy_fallback_auth", which the
    // MariaDB server behind the face lets through but a MySQL server would refuse.
    for (const std::string& plugin : face.loginPlugins()) EXPECT_EQ(plugin, "caching_sha2_password");
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");  // not a terminal: no progress line
    std::vector<std::string> expected = toLines(window->logLines());
    ASSERT_GT(expected.size(), 6u);
    expected.push_back(kCompletion);
    EXPECT_EQ(linesOf(run.out), expected);
    EXPECT_EQ(run.out.back(), '\n');

    if (mysqlSide == MysqlSide::Neither) {
        EXPECT_EQ(contentsOf(destination), contentsOf(twin));
    } else {
        // Array binding on one side, multi-row statements on the other: the same rows, and the
        // same ids where no row was refused.
        EXPECT_EQ(contentsWithoutIds(destination), contentsWithoutIds(twin));
        EXPECT_EQ(destination.sql().rows("SELECT * FROM pontos ORDER BY idponto"),
                  twin.sql().rows("SELECT * FROM pontos ORDER BY idponto"));
    }
    // The delete option made its difference: the old row went, or stayed.
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM funcionarios WHERE matricula = 99"),
              deleteFirst ? "0" : "1");
}

std::string deleteAndSide(const ::testing::TestParamInfo<std::tuple<bool, MysqlSide>>& info) {
    static const char* const sides[] = {"", "_ConsoleIntoMysql", "_WindowIntoMysql"};
    return std::string(std::get<0>(info.param) ? "Delete" : "NoDelete") + sides[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(DeleteOption, ConsoleBesideWindow,
                         ::testing::Combine(::testing::Bool(), ::testing::Values(MysqlSide::Neither, MysqlSide::Console)),
                         deleteAndSide);
INSTANTIATE_TEST_SUITE_P(WindowIntoMysql, ConsoleBesideWindow,
                         ::testing::Values(std::tuple{true, MysqlSide::Window}), deleteAndSide);

TEST_F(ConsoleTest, FailedRunTellsWhatTheWindowsStopBoxTellsAndIsReported) {
    tablesAtOnce(1);  // one table after another, for the window and the program: the run ends in the second
    // The gatehouse's "pontos" lacks "controle": the run stops in that table.
    for (ScratchDatabase* target : {&destination, &twin}) target->sql().exec("ALTER TABLE pontos DROP COLUMN controle");
    convertInTheWindow(twin, false);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    ASSERT_EQ(boxes.boxes[0].kind, app::BoxKind::Error);

    const ReportFolder folder;
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));
    const ConsoleOutcome run = runConversor(call(destination, {"--report", reportPath.toStdString()}));
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, boxes.boxes[0].text.toStdString() + "\n");
    EXPECT_EQ(linesOf(run.out), toLines(window->logLines()));
    EXPECT_EQ(contentsOf(destination), contentsOf(twin));

    const QJsonObject report = readReport(reportPath);
    EXPECT_EQ(report["outcome"].toString(), QStringLiteral("failed"));
    EXPECT_EQ(report["failure"].toString(), boxes.boxes[0].text);
    const QJsonArray tables = report["tables"].toArray();
    ASSERT_EQ(tables.size(), 2);  // the run ended in the second table
    EXPECT_EQ(tables[0].toObject()["name"].toString(), QStringLiteral("funcionarios"));
    EXPECT_EQ(tables[0].toObject()["outcome"].toString(), QStringLiteral("copied"));
    EXPECT_EQ(tables[1].toObject()["name"].toString(), QStringLiteral("pontos"));
    EXPECT_EQ(tables[1].toObject()["outcome"].toString(), QStringLiteral("failed"));
}

TEST_F(ConsoleTest, EachLineReachesAPipeAsItHappens) {
    // The gatehouse's table is locked: the run waits at its first insert, its line already written.
    destination.sql().exec("LOCK TABLES funcionarios WRITE");
    ConsoleCall c = call(destination);
    c.awaited = "Tabela: funcionarios";
    c.whenShown = [this] { destination.sql().exec("UNLOCK TABLES"); };
    c.timeoutSeconds = 120;  // a bound for a slow machine
    const ConsoleOutcome run = runConversor(c);
    EXPECT_TRUE(run.shownWhileRunning);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);
}

TEST_F(ConsoleTest, WithoutATerminalAStatementThatWaitsIsToldInOneLineOnStandardError) {
    // Another client holds the gatehouse's table until the run has told its statement's wait.
    destination.sql().exec("LOCK TABLES funcionarios WRITE");
    ConsoleCall c = call(destination);
    c.awaited = "Destino: Aguardando o bloqueio de metadados da tabela (";
    c.awaitedOnError = true;
    c.whenShown = [this] { destination.sql().exec("UNLOCK TABLES"); };
    c.timeoutSeconds = 120;
    const ConsoleOutcome run = runConversor(c);
    EXPECT_TRUE(run.shownWhileRunning) << run.err;
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);
    const std::vector<std::string> told = linesOf(run.err);
    ASSERT_EQ(told.size(), 1u) << run.err;
    EXPECT_EQ(told[0].rfind("Destino: Aguardando o bloqueio de metadados da tabela (", 0), 0u) << told[0];
    EXPECT_TRUE(told[0].ends_with(" s)")) << told[0];
}

// Two runs at once with the delete option on MyISAM tables that a reader holds for a moment: the
// second waits for the first and replaces what it wrote, so each row is there once.
TEST_F(ConsoleTest, TwoRunsAtOnceWithTheDeleteOptionLeaveEachRowOnce) {
    destination.sql().exec("ALTER TABLE funcionarios ENGINE=MyISAM; ALTER TABLE pontos ENGINE=MyISAM");
    testsupport::SqlClient reader(destination.port(), destination.name());
    reader.exec("LOCK TABLES pontos READ");
    ConsoleOutcome first, second;
    std::thread a([&] { first = runConversor(call(destination, {"--delete"})); });
    std::thread b([&] { second = runConversor(call(destination, {"--delete"})); });
    // Both runs reach the held table before the reader lets go.
    bool bothWaiting = false;
    for (int i = 0; i < 300 && !bothWaiting; ++i) {
        const auto waiting = destination.sql().value(
            "SELECT COUNT(*) FROM information_schema.processlist WHERE db = '" + destination.name() +
            "' AND command <> 'Sleep' AND state LIKE '%lock%'");
        bothWaiting = waiting && std::stoi(*waiting) >= 2;
        if (!bothWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    reader.exec("UNLOCK TABLES");
    a.join();
    b.join();

    EXPECT_TRUE(bothWaiting);
    EXPECT_EQ(first.exitStatus, 0) << first.err;
    EXPECT_EQ(second.exitStatus, 0) << second.err;
    EXPECT_EQ(destination.sql().rows("SELECT matricula, controle FROM pontos ORDER BY idponto"),
              (std::vector<Row>{Row{"1", "O"}, Row{"2", "I"}, Row{"2", "X"}}));
    EXPECT_EQ(destination.sql().rows("SELECT matricula FROM funcionarios ORDER BY matricula"),
              (std::vector<Row>{Row{"1"}, Row{"2"}}));
}

// A source account that may not line the run's links up, and a source table without transactions:
// the run goes on, says each once, and the report tells what was not consistent.
TEST_F(ConsoleTest, WhatTheSnapshotCouldNotMakeConsistentIsSaidOnceAndReported) {
    source.sql().exec("CREATE TABLE marcas (n INT) ENGINE=MyISAM; INSERT INTO marcas VALUES (1)");
    destination.sql().exec("CREATE TABLE marcas (idponto INT AUTO_INCREMENT PRIMARY KEY, n INT)");
    TestUser reader("", "SELECT", {&source});
    const ReportFolder folder;
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));
    ConsoleCall c;
    c.arguments = {"--source", address(reader.name(), source), "--destination", address("root", destination),
                   "--report", reportPath.toStdString()};
    const ConsoleOutcome run = runConversor(c);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM marcas"), "1");

    std::vector<std::string> said;
    for (const std::string& line : linesOf(run.out))
        if (line.rfind("Origem: ", 0) == 0) said.push_back(line);
    ASSERT_EQ(said.size(), 2u) << run.out;
    // Every lane's reader and stream read the source.
    const QJsonObject report = readReport(reportPath);
    const int links = 2 * report["lanes"].toInt();
    ASSERT_GE(links, 2);
    const std::string unaligned = "Origem: as " + std::to_string(links) +
                                  " conexões de leitura começaram uma após a outra, sem um instante "
                                  "comum (Access denied for user '" +
                                  reader.name() + "'";
    EXPECT_EQ(said[0].rfind(unaligned, 0), 0u) << said[0];
    EXPECT_EQ(said[1],
              "Origem: tabelas sem transações, lidas como estiverem quando a cópia chegar a elas: "
              "marcas (MyISAM)");

    QJsonObject snapshot = report["source_snapshot"].toObject();
    EXPECT_TRUE(snapshot.take("not_aligned_because").toString().startsWith(QStringLiteral("Access denied for user")));
    const QJsonObject marcas{{"name", QStringLiteral("marcas")}, {"engine", QStringLiteral("MyISAM")}};
    EXPECT_EQ(snapshot, (QJsonObject{{"consistent", false},
                                     {"links", links},
                                     {"start", QStringLiteral("one_after_another")},
                                     {"aligned_by", QJsonValue()},
                                     {"tables_outside", QJsonArray{marcas}},
                                     {"tables_locked", QJsonArray{}},
                                     {"lock_refused_because", QJsonValue()}}));
}

// The console's run into the server as it is, or into it behind a MySQL face.
class ConsoleReport : public ConsoleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ConsoleReport, TellsTheRunTableByTable) {
    // What the run itself says it did, on the twin and straight into the server, is what the
    // report must say.
    testsupport::MysqlFace face;
    const int port = GetParam() ? face.port() : testsupport::serverPort();
    app::DatabaseObjects objects;
    objects.regional = app::regionalSettingsOf(QLocale::system());
    for (db::Connection* side : {&objects.ConexaoVelmora, &objects.ConexaoPortaria}) {
        side->setHostName("127.0.0.1");
        side->setPort(testsupport::serverPort());
        side->setUser("root");
    }
    testsupport::RecordingObserver recorder;
    conversion::RunResult twinResult;
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                              recorder, twin.name(), source.name(), twinResult);

    const ReportFolder folder;
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const ConsoleOutcome run = runConversor(call(destination, {"--report", reportPath.toStdString()}, port));
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    ASSERT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(face.greetings() > 0, GetParam());

    const QJsonObject report = readReport(reportPath);
    EXPECT_EQ(report["source"].toString().toStdString(), address("root", source));
    EXPECT_EQ(report["destination"].toString().toStdString(), address("root", destination, port));
    EXPECT_EQ(report["delete"], QJsonValue(false));
    EXPECT_EQ(report["outcome"].toString(), QStringLiteral("succeeded"));
    EXPECT_TRUE(report["failure"].isNull());
    const QDateTime started = QDateTime::fromString(report["started"].toString(), Qt::ISODateWithMs);
    const QDateTime finished = QDateTime::fromString(report["finished"].toString(), Qt::ISODateWithMs);
    EXPECT_TRUE(report["started"].toString().endsWith('Z'));
    EXPECT_TRUE(started.isValid() && finished.isValid());
    EXPECT_LE(before, started);
    EXPECT_LE(started, finished);
    EXPECT_LE(finished, after);

    const QJsonArray tables = report["tables"].toArray();
    ASSERT_EQ(static_cast<std::size_t>(tables.size()), twinResult.tables.size());
    for (std::size_t i = 0; i < twinResult.tables.size(); ++i) {
        const conversion::TableResult& expected = twinResult.tables[i];
        const QJsonObject table = tables[static_cast<qsizetype>(i)].toObject();
        SCOPED_TRACE(expected.table);
        EXPECT_EQ(table["name"].toString().toStdString(), expected.table);
        EXPECT_EQ(table["outcome"].toString().toStdString(), conversion::outcomeName(expected.outcome));
        EXPECT_EQ(table["rows_read"].toInteger(), expected.read);
        EXPECT_EQ(table["rows_inserted"].toInteger(), expected.inserted);
        EXPECT_EQ(table["rows_refused"].toInteger(), expected.refused);
        EXPECT_EQ(table["first_refusal"].toString().toStdString(), expected.firstRefusal);
        EXPECT_EQ(table["first_refusal"].isNull(), expected.refused == 0);
        EXPECT_EQ(table["values_adjusted"].toInteger(), expected.adjusted);
        EXPECT_EQ(table["first_warning"].toString().toStdString(), expected.firstWarning);
        EXPECT_EQ(table["first_warning"].isNull(), expected.adjusted == 0);
        std::vector<std::string> missing;
        for (const QJsonValue& column : table["missing_columns"].toArray()) missing.push_back(column.toString().toStdString());
        EXPECT_EQ(missing, expected.missingColumns);
        EXPECT_TRUE(table["seconds"].isDouble());
        EXPECT_GE(table["seconds"].toDouble(), 0.0);
    }
    // And the facts of this data, so that the twin's run is not the only witness.
    std::map<std::string, QJsonObject> byName;
    for (const QJsonValue& table : tables) byName[table["name"].toString().toStdString()] = table.toObject();
    const QJsonObject funcionarios = byName.at("funcionarios");
    EXPECT_EQ(funcionarios["outcome"].toString(), QStringLiteral("copied"));
    EXPECT_EQ(funcionarios["rows_read"].toInteger(), 3);
    EXPECT_EQ(funcionarios["rows_inserted"].toInteger(), 2);
    EXPECT_EQ(funcionarios["rows_refused"].toInteger(), 1);
    EXPECT_EQ(funcionarios["first_refusal"].toString(), QStringLiteral("Duplicate entry '1' for key 'matricula'"));
    EXPECT_EQ(funcionarios["missing_columns"].toArray(), QJsonArray{QStringLiteral("ramal")});
    EXPECT_GT(funcionarios["seconds"].toDouble(), 0.0);
    EXPECT_EQ(byName.at("pontos")["rows_inserted"].toInteger(), 3);
    EXPECT_EQ(byName.at("visitantes")["outcome"].toString(), QStringLiteral("not_found"));
    EXPECT_EQ(byName.at("turnos")["outcome"].toString(), QStringLiteral("skipped"));
    // The report holds no password anywhere: the addresses are all it says of the servers.
    EXPECT_EQ(report.keys(),
              (QStringList{"broken_foreign_keys", "delete", "destination", "destination_cluster", "destination_tls",
                           "failure", "finished", "lanes", "outcome", "recovered_branches", "source", "source_snapshot",
                           "source_tls", "started", "tables", "verify"}));
    // No killed run's branches in this database: nothing ended.
    EXPECT_EQ(report["recovered_branches"].toObject(),
              (QJsonObject{{"committed", 0}, {"rolled_back", 0}, {"left", 0}}));
    // Every source table has transactions: the run read them all at one moment, on every lane's
    // reader and stream.
    EXPECT_GE(report["lanes"].toInt(), 1);
    EXPECT_EQ(report["source_snapshot"].toObject(), (QJsonObject{{"consistent", true},
                                                                 {"links", 2 * report["lanes"].toInt()},
                                                                 {"start", QStringLiteral("together")},
                                                                 {"aligned_by", QStringLiteral("LOCK TABLES ... READ")},
                                                                 {"not_aligned_because", QJsonValue()},
                                                                 {"tables_outside", QJsonArray{}},
                                                                 {"tables_locked", QJsonArray{}},
                                                                 {"lock_refused_because", QJsonValue()}}));
    EXPECT_EQ(report["broken_foreign_keys"], QJsonValue(QJsonArray{}));
    // The test server offers no TLS.
    EXPECT_TRUE(report["source_tls"].isNull());
    EXPECT_TRUE(report["destination_tls"].isNull());
    // Nor is it a cluster node: nothing to say of replication.
    EXPECT_TRUE(report["destination_cluster"].isNull());
    for (const QJsonValue& table : tables) {
        EXPECT_EQ(table["replicated"], QJsonValue(true));
        EXPECT_EQ(table["fragmented"], QJsonValue(false));
    }
}

INSTANTIATE_TEST_SUITE_P(Destinations, ConsoleReport, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "IntoMysql" : "AsItIs"; });


}  // namespace
