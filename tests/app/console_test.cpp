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

namespace {

using consoletest::ConsoleCall;
using consoletest::ConsoleOutcome;
using consoletest::linesOf;
using consoletest::runConversor;
using testsupport::Row;
using testsupport::ScratchDatabase;

const std::string kCompletion = "Fim da conversão! Obrigado por usar o Velmora!";

// A source and a destination that take the copy's branches: a refused row, a column the source
// lacks, a number column of the text kind, the controle rule, a table the source lacks, "turnos".
void fillSource(ScratchDatabase& source) {
    source.sql().exec(R"(
        CREATE TABLE funcionarios (matricula INT, nome VARCHAR(40), admissao DATE, salario DECIMAL(10,2),
            bonus DECIMAL(10,2), sobra VARCHAR(5));
        INSERT INTO funcionarios VALUES (1, 'Ana', '2010-05-01', 1500.5, 10.25, 'x'),
            (2, 'João', '2012-03-04', NULL, 0, 'y'), (1, 'Ana outra vez', '2011-01-01', 1, 2, 'z');
        CREATE TABLE pontos (idponto INT, matricula INT, controle VARCHAR(1));
        INSERT INTO pontos VALUES (10, 1, ''), (11, 2, '*'), (12, 2, 'X');
        CREATE TABLE turnos (a INT);
        INSERT INTO turnos VALUES (1);)");
}

void fillDestination(ScratchDatabase& destination) {
    destination.sql().exec(R"(
        CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(40),
            admissao DATE, salario FLOAT, bonus DECIMAL(10,2), ramal VARCHAR(5), UNIQUE KEY (matricula));
        INSERT INTO funcionarios (matricula, nome) VALUES (99, 'Antigo');
        CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, controle CHAR(1));
        CREATE TABLE visitantes (idponto INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20));
        INSERT INTO visitantes (nome) VALUES ('fica');
        CREATE TABLE turnos (a INT);
        INSERT INTO turnos VALUES (7);)");
}

std::vector<std::string> tablesOf(ScratchDatabase& database) {
    std::vector<std::string> names;
    for (const Row& r : database.sql().rows("SHOW TABLES")) names.push_back(*r[0]);
    return names;
}

// Every table's rows, in a fixed order, by table name.
std::map<std::string, std::vector<Row>> contentsOf(ScratchDatabase& database) {
    std::map<std::string, std::vector<Row>> contents;
    for (const std::string& table : tablesOf(database)) {
        std::vector<Row> rows = database.sql().rows("SELECT * FROM `" + table + "`");
        std::sort(rows.begin(), rows.end());
        contents[table] = rows;
    }
    return contents;
}

// The same without the ids the destination hands out ("idponto"): after a refused row they depend
// on how the rows travelled, as a refused statement takes ids it never uses.
std::map<std::string, std::vector<Row>> contentsWithoutIds(ScratchDatabase& database) {
    std::map<std::string, std::vector<Row>> contents;
    for (const std::string& table : tablesOf(database)) {
        std::string columns;
        for (const Row& column : database.sql().rows("SHOW COLUMNS FROM `" + table + "`"))
            if (*column[0] != "idponto") columns += (columns.empty() ? "`" : ", `") + *column[0] + "`";
        std::vector<Row> rows = database.sql().rows("SELECT " + columns + " FROM `" + table + "`");
        std::sort(rows.begin(), rows.end());
        contents[table] = rows;
    }
    return contents;
}

std::string address(const std::string& user, const ScratchDatabase& database, int port = testsupport::serverPort()) {
    return user + "@127.0.0.1:" + std::to_string(port) + "/" + database.name();
}

// The window's log as the run wrote it: without the window's own last line, where its record went.
std::vector<std::string> toLines(const QStringList& lines) {
    std::vector<std::string> out;
    for (const QString& line : lines) out.push_back(line.toStdString());
    if (!out.empty() && out.back().starts_with("Registro salvo em ")) out.pop_back();
    return out;
}

QJsonObject readReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    return document.object();
}

// A folder for a report, removed with everything in it. Named here: the default name takes the
// application's title, whose "/" would make it a path.
class ReportFolder : public QTemporaryDir {
public:
    ReportFolder() : QTemporaryDir(QDir::tempPath() + QStringLiteral("/conversor-report-XXXXXX")) {
        EXPECT_TRUE(isValid()) << errorString().toStdString();
    }
};

// A login of the test server with a password, granted what is asked on the given databases.
class TestUser {
public:
    TestUser(const std::string& password, const std::string& privileges,
             std::initializer_list<const ScratchDatabase*> databases) {
        static std::atomic<int> counter{0};
        name_ = "conversor_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        admin_.exec("DROP USER IF EXISTS '" + name_ + "'@'127.0.0.1'");
        admin_.exec("CREATE USER '" + name_ + "'@'127.0.0.1' IDENTIFIED BY '" + password + "'");
        for (const ScratchDatabase* database : databases)
            admin_.exec("GRANT " + privileges + " ON `" + database->name() + "`.* TO '" + name_ + "'@'127.0.0.1'");
    }
    ~TestUser() {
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

class ConsoleTest : public windowtest::WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        fillSource(source);
        fillDestination(destination);
        fillDestination(twin);
    }

    // The operator's whole job in the window, from source to `target` (on the server at
    // destinationPort).
    void convertInTheWindow(ScratchDatabase& target, bool deleteTicked, int destinationPort = testsupport::serverPort()) {
        const QString port = QString::number(testsupport::serverPort());
        typeInto(window->Edit6, port);
        pressConnect(window->Button1);
        typeInto(window->Edit8, QString::number(destinationPort));
        pressConnect(window->Button2);
        window->ComboBox1->setCurrentIndex(window->ComboBox1->findText(QString::fromStdString(source.name())));
        window->ComboBox2->setCurrentIndex(window->ComboBox2->findText(QString::fromStdString(target.name())));
        ASSERT_EQ(window->ComboBox2->currentText().toStdString(), target.name());
        if (deleteTicked) QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
        ASSERT_EQ(window->CheckBox1->isChecked(), deleteTicked);
        QTest::mouseClick(window->btConverter, Qt::LeftButton);
        waitForRunEnd();
    }

    ConsoleCall call(ScratchDatabase& target, std::vector<std::string> more = {},
                     int destinationPort = testsupport::serverPort()) {
        ConsoleCall c;
        c.arguments = {"--source", address("root", source), "--destination", address("root", target, destinationPort)};
        c.arguments.insert(c.arguments.end(), more.begin(), more.end());
        return c;
    }

    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};  // the console's
    ScratchDatabase twin{"empdst"};         // the window's
};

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
    c.timeoutSeconds = 20;
    const ConsoleOutcome run = runConversor(c);
    EXPECT_TRUE(run.shownWhileRunning);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);
}

TEST_F(ConsoleTest, WithoutATerminalAStatementThatWaitsIsToldInOneLineOnStandardError) {
    // Another client holds the gatehouse's table for a while: the run's statement on it waits.
    destination.sql().exec("LOCK TABLES funcionarios WRITE");
    ConsoleCall c = call(destination);
    c.awaited = "Tabela: funcionarios";
    c.whenShown = [this] {
        std::this_thread::sleep_for(std::chrono::seconds(6));
        destination.sql().exec("UNLOCK TABLES");
    };
    c.timeoutSeconds = 40;
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);
    const std::vector<std::string> told = linesOf(run.err);
    ASSERT_EQ(told.size(), 1u) << run.err;
    EXPECT_EQ(told[0].rfind("Destino: Waiting for table metadata lock (", 0), 0u) << told[0];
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
                           "failure", "finished", "outcome", "source", "source_tls", "started", "tables"}));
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

TEST_F(ConsoleTest, PasswordsComeFromTheEnvironment) {
    TestUser user("S3gredo!", "ALL", {&source, &destination});
    ConsoleCall c;
    c.arguments = {"--source", address(user.name(), source), "--destination", address(user.name(), destination)};
    c.environment = {{"CONVERSOR_SOURCE_PASSWORD", "S3gredo!"}, {"CONVERSOR_DESTINATION_PASSWORD", "S3gredo!"}};
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM pontos"), "3");
}

// MYSQL_PWD and MYSQL_TCP_PORT serve where the address and the files say nothing; an extra option
// file (through its !include) wins over them, and --print-defaults shows what the files give.
TEST_F(ConsoleTest, TheMysqlVariablesComeBelowAnExtraOptionFile) {
    TestUser user("S3gredo!", "ALL", {&source, &destination});
    const ReportFolder home;
    const std::string extra = home.filePath(QStringLiteral("extra.cnf")).toStdString();
    const std::string included = home.filePath(QStringLiteral("included.cnf")).toStdString();
    const int closedPort = testsupport::unusedPort();
    std::ofstream(extra) << "[client]\nport=" << closedPort << "\n!include " << included << "\n";
    std::ofstream(included) << "[conversor-source]\npassword=errada\n";
    const std::string noPort = "@127.0.0.1/";
    ConsoleCall c;
    c.arguments = {"--plan", "--source", user.name() + noPort + source.name(), "--destination",
                   user.name() + noPort + destination.name()};
    c.environment = {{"HOME", home.path().toStdString()},
                     {"MYSQL_PWD", "S3gredo!"},
                     {"MYSQL_TCP_PORT", std::to_string(testsupport::serverPort())}};
    const ConsoleOutcome fromEnvironment = runConversor(c);
    EXPECT_EQ(fromEnvironment.exitStatus, 0) << fromEnvironment.err;

    ConsoleCall withFile = c;
    withFile.arguments.push_back("--defaults-extra-file=" + extra);
    const ConsoleOutcome fromFile = runConversor(withFile);
    EXPECT_EQ(fromFile.exitStatus, 1);  // the file's port, where nothing listens, before the variable's
    EXPECT_NE(fromFile.err.find(user.name() + "@127.0.0.1:" + std::to_string(closedPort) + ": "),
              std::string::npos)
        << fromFile.err;
    withFile.arguments = {"--source", address(user.name(), source), "--destination", address(user.name(), destination),
                          "--plan", "--defaults-extra-file", extra};
    const ConsoleOutcome filePassword = runConversor(withFile);
    EXPECT_EQ(filePassword.exitStatus, 1);  // the file's wrong password before MYSQL_PWD
    EXPECT_NE(filePassword.err.find("Origem " + user.name() + "@127.0.0.1"), std::string::npos) << filePassword.err;
    EXPECT_NE(filePassword.err.find("Access denied"), std::string::npos) << filePassword.err;

    ConsoleCall print;
    print.arguments = {"--print-defaults", "--defaults-extra-file", extra};
    print.environment = c.environment;
    const ConsoleOutcome printed = runConversor(print);
    EXPECT_EQ(printed.exitStatus, 0) << printed.err;
    // The machine's own files may add their settings (a socket, say) to these.
    const std::vector<std::string> lines = linesOf(printed.out);
    ASSERT_EQ(lines.size(), 2u) << printed.out;
    const std::string port = " --port=" + std::to_string(closedPort);
    EXPECT_EQ(lines[0].rfind("origem:", 0), 0u);
    EXPECT_NE(lines[0].find(port), std::string::npos);
    EXPECT_NE(lines[0].find(" --password=*****"), std::string::npos);
    EXPECT_EQ(lines[0].find("errada"), std::string::npos);
    EXPECT_EQ(lines[1].rfind("destino:", 0), 0u);
    EXPECT_NE(lines[1].find(port), std::string::npos);
    EXPECT_EQ(lines[1].find("--password"), std::string::npos);
}

// A table whose name holds a line break cannot forge a line: the console's log, the window's and
// the plan write the break out.
TEST_F(ConsoleTest, ALineBreakInATableNameForgesNoLine) {
    const std::string name = "a\nTabela: falsa OK!";
    source.sql().exec("CREATE TABLE `" + name + "` (n INT); INSERT INTO `" + name + "` VALUES (1);");
    for (ScratchDatabase* target : {&destination, &twin}) target->sql().exec("CREATE TABLE `" + name + "` (n INT)");
    convertInTheWindow(twin, false);
    const ConsoleOutcome run = runConversor(call(destination));
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    std::vector<std::string> expected = toLines(window->logLines());
    expected.push_back(kCompletion);
    EXPECT_EQ(lines, expected);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tabela: a\\nTabela: falsa OK! OK!"), lines.end()) << run.out;
    EXPECT_EQ(std::find(lines.begin(), lines.end(), "Tabela: falsa OK! OK!"), lines.end()) << run.out;

    const ConsoleOutcome plan = runConversor(call(destination, {"--plan"}));
    EXPECT_EQ(plan.exitStatus, 0) << plan.err;
    EXPECT_NE(plan.out.find("\na\\nTabela: falsa OK!: copiada"), std::string::npos) << plan.out;
    EXPECT_EQ(plan.out.find("\nTabela: falsa"), std::string::npos) << plan.out;
}

// A password written into the address logs in, and is shown nowhere: not in the log, the report
// or a refusal, which names the user alone. One warning says that others may read it.
TEST_F(ConsoleTest, APasswordInTheAddressLogsInAndIsShownNowhere) {
    TestUser user("S3cretPW", "ALL", {&source, &destination});
    const std::string port = std::to_string(testsupport::serverPort());
    const ReportFolder folder;
    const std::string reportPath = folder.filePath(QStringLiteral("relatorio.json")).toStdString();
    const std::string warning =
        "Aviso: uma senha na linha de comando pode ser vista por outros usuários desta máquina.";
    auto reportText = [&] {
        std::ifstream in(reportPath, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };

    ConsoleCall c;
    // Both sides: "%53" is an "S", so the encoded password is the same one.
    c.arguments = {"--source",      user.name() + ":S3cretPW@127.0.0.1:" + port + "/" + source.name(),
                   "--destination", user.name() + ":%53" + "3cretPW@127.0.0.1:" + port + "/" + destination.name(),
                   "--report",      reportPath};
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, warning + "\n");
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM pontos"), "3");
    const QJsonObject report = readReport(QString::fromStdString(reportPath));
    EXPECT_EQ(report["source"].toString().toStdString(), address(user.name(), source));
    EXPECT_EQ(report["destination"].toString().toStdString(), address(user.name(), destination));
    EXPECT_EQ(reportText().find("3cretPW"), std::string::npos);
    EXPECT_EQ(run.out.find("3cretPW"), std::string::npos);

    // A wrong one: refused for the user alone, never with the password.
    c.arguments[1] = user.name() + ":Wr0ngPW@127.0.0.1:" + port + "/" + source.name();
    const ConsoleOutcome refused = runConversor(c);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_EQ(refused.err.rfind(warning + "\nOrigem " + user.name() + "@127.0.0.1:" + port +
                                    ": Access denied for user '" + user.name() + "'@",
                                0),
              0u)
        << refused.err;
    EXPECT_EQ(refused.err.find("Wr0ngPW"), std::string::npos) << refused.err;
    EXPECT_EQ(refused.out.find("Wr0ngPW"), std::string::npos);
    EXPECT_EQ(reportText().find("Wr0ngPW"), std::string::npos);
    EXPECT_EQ(readReport(QString::fromStdString(reportPath))["outcome"].toString(), QStringLiteral("failed"));
}

// A ~/.my.cnf that every user may write is passed over with a warning naming it: its password does
// not log in. The same file kept to its owner does.
TEST_F(ConsoleTest, AnOptionFileAnyoneMayWriteIsPassedOverWithAWarning) {
    TestUser user("S3gredo!", "ALL", {&source, &destination});
    const ReportFolder home;
    const std::string file = home.filePath(QStringLiteral(".my.cnf")).toStdString();
    std::ofstream(file) << "[client]\npassword=S3gredo!\n";
    ConsoleCall c;
    c.arguments = {"--source", address(user.name(), source), "--destination", address(user.name(), destination)};
    c.environment = {{"HOME", home.path().toStdString()}};

    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                                           std::filesystem::perms::others_write);
    const ConsoleOutcome passedOver = runConversor(c);
    EXPECT_EQ(passedOver.exitStatus, 1);
    const std::vector<std::string> err = linesOf(passedOver.err);
    ASSERT_GE(err.size(), 2u) << passedOver.err;
    EXPECT_EQ(err[0], "Aviso: o arquivo de opções " + file + " pode ser alterado por qualquer usuário e foi ignorado.");
    EXPECT_NE(err[1].find("Access denied"), std::string::npos) << passedOver.err;

    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    const ConsoleOutcome read = runConversor(c);
    EXPECT_EQ(read.exitStatus, 0) << read.err;
    EXPECT_EQ(read.err, "");
}

// A login that fails, or a database the server does not have as a company database: exit status 1,
// the general error report's text on standard error, nothing on standard output, nothing written.
struct RefusedCase {
    const char* name;
    const char* sourcePassword;   // the environment's; nullptr: unset
    bool reachable;               // false: a port where nothing listens
    const char* database;         // nullptr: the real source database
};

void PrintTo(const RefusedCase& c, std::ostream* out) { *out << c.name; }

class ConsoleRefuses : public ConsoleTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(ConsoleRefuses, WithExitStatusOneAndTheReportText) {
    const RefusedCase& c = GetParam();
    TestUser user("S3gredo!", "ALL", {&source, &destination});
    const int port = c.reachable ? testsupport::serverPort() : testsupport::unusedPort();
    const std::string database = c.database ? c.database : source.name();

    ConsoleCall console;
    console.arguments = {"--source", user.name() + "@127.0.0.1:" + std::to_string(port) + "/" + database,
                         "--destination", address(user.name(), destination)};
    console.environment = {{"CONVERSOR_DESTINATION_PASSWORD", "S3gredo!"}};
    if (c.sourcePassword) console.environment["CONVERSOR_SOURCE_PASSWORD"] = c.sourcePassword;
    const auto before = contentsOf(destination);
    const ConsoleOutcome run = runConversor(console);

    // The text the window's panel gets for the same login, without the panel's "Erro SQL: ", after
    // the side and its server, through the general error report.
    std::string message = "Banco de dados de empresa '" + database + "' não encontrado";
    app::DatabaseObjects objects;
    try {
        panels::connectServerPanel(objects.ConexaoVelmora, objects.tbParadox,
                                   {"127.0.0.1", user.name(), c.sourcePassword ? c.sourcePassword : "",
                                    std::to_string(port)});
    } catch (const panels::ConnectFailure& failure) {
        message = failure.what();
        if (message.rfind("Erro SQL: ", 0) == 0) message.erase(0, 10);
    }
    message = "Origem " + user.name() + "@127.0.0.1:" + std::to_string(port) + ": " + message;
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, app::errorReportText(message).toStdString() + "\n");
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(contentsOf(destination), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleRefuses,
                         ::testing::Values(RefusedCase{"WrongPassword", "errada", true, nullptr},
                                           RefusedCase{"NoPassword", nullptr, true, nullptr},
                                           RefusedCase{"NothingListens", "S3gredo!", false, nullptr},
                                           RefusedCase{"UnknownDatabase", "S3gredo!", true, "empnaoexiste"},
                                           RefusedCase{"NotACompanyDatabase", "S3gredo!", true, "mysql"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that fails on one server says which: the side and its server before the server's own text,
// on standard error and in the report alike.
struct SideFailureCase {
    const char* name;
    bool sourceFails;  // else the destination
};

void PrintTo(const SideFailureCase& c, std::ostream* out) { *out << c.name; }

class ConsoleFailureSide : public ConsoleTest, public ::testing::WithParamInterface<SideFailureCase> {};

TEST_P(ConsoleFailureSide, NamesTheServerItCameFrom) {
    const SideFailureCase& c = GetParam();
    // The source's "pontos" a view whose table is gone; or a destination login that may not insert.
    if (c.sourceFails)
        source.sql().exec("CREATE TABLE gone (a INT); DROP TABLE pontos;"
                          "CREATE VIEW pontos AS SELECT a AS idponto, a AS matricula, '' AS controle FROM gone;"
                          "DROP TABLE gone");
    TestUser user("", c.sourceFails ? "ALL" : "SELECT, DELETE", {&destination});
    const ReportFolder folder;
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));
    ConsoleCall console;
    console.arguments = {"--source", address("root", source), "--destination", address(user.name(), destination),
                         "--report", reportPath.toStdString()};
    console.environment = {{"CONVERSOR_SOURCE_PASSWORD", ""}, {"CONVERSOR_DESTINATION_PASSWORD", ""}};
    const ConsoleOutcome run = runConversor(console);

    const std::string port = std::to_string(testsupport::serverPort());
    const std::string named = c.sourceFails ? "Origem root@127.0.0.1:" + port + ": Erro SQL: "
                                            : "Destino " + user.name() + "@127.0.0.1:" + port + ": Erro SQL: ";
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err.rfind(named, 0), 0u) << run.err;
    EXPECT_NE(run.err.find(c.sourceFails ? "pontos" : "INSERT command denied"), std::string::npos) << run.err;
    EXPECT_EQ(readReport(reportPath)["failure"].toString().toStdString() + "\n", run.err);
    if (c.sourceFails) {
        // The window, from the same source, says the same in its stop box, with the host its
        // panel has (localhost).
        convertInTheWindow(twin, false);
        ASSERT_EQ(boxes.boxes.size(), 1u);
        EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Error);
        std::string shown = run.err;
        shown.replace(0, named.size(), "Origem root@localhost:" + port + ": Erro SQL: ");
        EXPECT_EQ(boxes.boxes[0].text.toStdString() + "\n", shown);
    }
}

INSTANTIATE_TEST_SUITE_P(Sides, ConsoleFailureSide,
                         ::testing::Values(SideFailureCase{"Source", true}, SideFailureCase{"Destination", false}),
                         [](const auto& info) { return std::string(info.param.name); });

// What the program says is its own, in Portuguese: none of the client library's, the toolkit's or
// the system's English texts reaches the operator for the cases below. The servers' own texts are
// theirs, and "'%s' is not a valid integer value" is the program's on purpose.
struct PortugueseCase {
    const char* name;
    std::vector<std::string> arguments;  // @PORT@: the test server's port
    int exitStatus;
    std::string said;  // found on standard error, or on standard output for --help
};

void PrintTo(const PortugueseCase& c, std::ostream* out) { *out << c.name; }

class ConsoleSpeaksPortuguese : public ::testing::TestWithParam<PortugueseCase> {};

TEST_P(ConsoleSpeaksPortuguese, WithNoEnglishLibraryText) {
    const PortugueseCase& c = GetParam();
    const ReportFolder folder;
    ConsoleCall call;
    for (std::string argument : c.arguments) {
        for (const auto& [mark, value] : {std::pair<std::string, std::string>{"@PORT@", std::to_string(testsupport::serverPort())},
                                          {"@FOLDER@", folder.path().toStdString()}})
            if (const auto at = argument.find(mark); at != std::string::npos) argument.replace(at, mark.size(), value);
        call.arguments.push_back(argument);
    }
    call.environment = {{"CONVERSOR_SOURCE_PASSWORD", ""}, {"CONVERSOR_DESTINATION_PASSWORD", ""}};
    const ConsoleOutcome run = runConversor(call);

    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    const std::string all = run.out + run.err;
    EXPECT_NE(all.find(c.said), std::string::npos) << all;
    for (const char* english : {"is not a valid port", "No such file", "TLS/SSL error", "unsupported",
                                "Permission denied", " FILE", "USER[", "[:PASSWORD]", "DATABASE[", "OPTION=VALUE"})
        EXPECT_EQ(all.find(english), std::string::npos) << english << "\n" << all;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleSpeaksPortuguese,
    ::testing::Values(
        PortugueseCase{"Help", {"--help"}, 0, "--report ARQUIVO"},
        PortugueseCase{"PortOutOfRange",
                       {"--source", "root@127.0.0.1:70000/emp1", "--destination", "root@127.0.0.1:@PORT@/emp2"},
                       2,
                       "'70000' não é um número de porta válido"},
        PortugueseCase{"ReportFolderMissing",
                       {"--source", "root@127.0.0.1:@PORT@/emp1", "--destination", "root@127.0.0.1:@PORT@/emp2",
                        "--report", "@FOLDER@/falta/r.json"},
                       2,
                       "a pasta do relatório '"},
        PortugueseCase{"CertificateWithoutKey",
                       {"--source", "root@127.0.0.1:@PORT@/emp1",
                        "--destination", "root@127.0.0.1:@PORT@/emp2?ssl-cert=@FOLDER@/client.pem"},
                       1,
                       "ssl-cert sem ssl-key"}),
    [](const auto& info) { return std::string(info.param.name); });

// Arguments the program cannot use: exit status 2, the reason and the usage on standard error.
struct BadArguments {
    const char* name;
    std::vector<std::string> arguments;
    std::string reason;
};

void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.name; }

class ConsoleUsage : public ::testing::TestWithParam<BadArguments> {};

TEST_P(ConsoleUsage, WithExitStatusTwoAndTheUsage) {
    ConsoleCall c;
    c.arguments = GetParam().arguments;
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    const std::string start = "conversor: " + GetParam().reason + "\n\nuso: conversor --source ";
    EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleUsage,
    ::testing::Values(
        BadArguments{"NoDestination", {"--source", "root@127.0.0.1:3306/emp1"}, "falta --destination"},
        BadArguments{"UnknownOption",
                     {"--source", "root@h:1/emp1", "--destination", "root@h:1/emp2", "--force"},
                     "opção desconhecida: --force"},
        BadArguments{"PortNotAnInteger",
                     {"--source", "root@h:abc/emp1", "--destination", "root@h:1/emp2"},
                     "endereço 'root@h:abc/emp1' inválido ('abc' is not a valid integer value); a forma é "
                     "USUÁRIO[:SENHA]@SERVIDOR[:PORTA]/BANCO[?OPÇÃO=VALOR&...]"},
        BadArguments{"UnknownAddressOption",
                     {"--source", "root@h/emp1?compress=1", "--destination", "root@h:1/emp2"},
                     "endereço 'root@h/emp1?compress=1' inválido (opção desconhecida 'compress'); a forma é "
                     "USUÁRIO[:SENHA]@SERVIDOR[:PORTA]/BANCO[?OPÇÃO=VALOR&...]"},
        BadArguments{
            "MissingDefaultsFile",
            {"--defaults-file", "/nonexistent/my.cnf", "--source", "root@h/emp1", "--destination", "root@h:1/emp2"},
            "Não foi possível ler o arquivo de opções /nonexistent/my.cnf"},
        BadArguments{"PortOutOfRange",
                     {"--source", "root@h:70000/emp1", "--destination", "root@h:1/emp2"},
                     "endereço 'root@h:70000/emp1' inválido ('70000' não é um número de porta válido); a forma é "
                     "USUÁRIO[:SENHA]@SERVIDOR[:PORTA]/BANCO[?OPÇÃO=VALOR&...]"},
        BadArguments{"ReportFolderMissing",
                     {"--source", "root@h:1/emp1", "--destination", "root@h:1/emp2", "--report",
                      "/nonexistent/conversor/r.json"},
                     "a pasta do relatório '/nonexistent/conversor' não existe"},
        BadArguments{"PlanWithReport",
                     {"--plan", "--report", "r.json", "--source", "root@h:1/emp1", "--destination", "root@h:1/emp2"},
                     "--report não vai com --plan"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConsoleFace, VersionIsTheBuildsOwn) {
    ConsoleCall c;
    c.arguments = {"--version"};
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out, std::string("conversor ") + CONVERSOR_EXPECTED_VERSION + "\n");
    EXPECT_EQ(run.err, "");
}

TEST(ConsoleFace, HelpListsTheExitStatuses) {
    ConsoleCall c;
    c.arguments = {"--help"};
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.out.rfind("uso: conversor --source ", 0), 0u) << run.out;
    for (const char* status : {"Saída: 0 ", "; 1 falha", "; 2 argumentos inválidos"})
        EXPECT_NE(run.out.find(status), std::string::npos) << status << "\n" << run.out;
}

// Without arguments the program would open its window; with no display it says so instead of
// letting the toolkit abort.
TEST(ConsoleFace, NoArgumentsAndNoDisplayIsAnArgumentError) {
    const ConsoleOutcome run = runConversor(ConsoleCall{});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("conversor: não há tela para abrir a janela", 0), 0u) << run.err;
    EXPECT_NE(run.err.find("conversor --help"), std::string::npos) << run.err;
}

// --report names something that is not a regular file: refused before any login (the addresses
// lead where nothing listens, which would end the run with 1), the thing left as it was.
struct SpecialReportCase {
    const char* name;
    std::function<void(const std::string& path, const std::string& folder)> make;  // at path
    std::filesystem::file_type kind;  // what path is (through a link) before and after the run
    std::string said;
};

void PrintTo(const SpecialReportCase& c, std::ostream* out) { *out << c.name; }

class ReportPathRefused : public ::testing::TestWithParam<SpecialReportCase> {};

TEST_P(ReportPathRefused, BeforeAnyLoginNamingThePath) {
    const SpecialReportCase& c = GetParam();
    // A device node is made as root only; never the machine's own /dev.
    if (c.kind == std::filesystem::file_type::character && geteuid() != 0) GTEST_SKIP() << "mknod needs root";
    const ReportFolder folder;
    const std::string path = folder.filePath(QStringLiteral("relatorio.json")).toStdString();
    c.make(path, folder.path().toStdString());
    const std::string nowhere = "root@127.0.0.1:" + std::to_string(testsupport::unusedPort());

    ConsoleCall call;
    call.arguments = {"--source", nowhere + "/emp1", "--destination", nowhere + "/emp2", "--report", path};
    const ConsoleOutcome run = runConversor(call);

    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    const std::string start = "conversor: o relatório '" + path + "' não é um arquivo comum: " + c.said + "\n";
    EXPECT_EQ(run.err.substr(0, start.size()), start) << run.err;
    EXPECT_EQ(std::filesystem::status(path).type(), c.kind);
}

void makeFifo(const std::string& path, const std::string&) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }

INSTANTIATE_TEST_SUITE_P(
    Kinds, ReportPathRefused,
    ::testing::Values(
        SpecialReportCase{"Fifo", makeFifo, std::filesystem::file_type::fifo, "é um pipe (FIFO)"},
        // the numbers of a "full" device, whose every write fails
        SpecialReportCase{"DeviceNode",
                          [](const std::string& path, const std::string&) {
                              ASSERT_EQ(mknod(path.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
                          },
                          std::filesystem::file_type::character, "é um dispositivo de caracteres"},
        SpecialReportCase{"Folder",
                          [](const std::string& path, const std::string&) {
                              std::filesystem::create_directory(path);
                          },
                          std::filesystem::file_type::directory, "é uma pasta"},
        SpecialReportCase{"LinkToFifo",
                          [](const std::string& path, const std::string& folder) {
                              makeFifo(folder + "/fila", folder);
                              std::filesystem::create_symlink(folder + "/fila", path);
                          },
                          std::filesystem::file_type::fifo, "é um link simbólico para um pipe (FIFO)"}),
    [](const auto& info) { return std::string(info.param.name); });

// An existing report is replaced by a rename in its folder: whoever holds the old file still reads
// the old report whole, the path gives the new one, and nothing else is left in the folder. A link
// to a regular file is followed: the link stays, its file gets the report.
TEST(ReportFile, ReplacesARegularFileWholeAndFollowsALinkToOne) {
    const ReportFolder folder;
    const std::string path = folder.filePath(QStringLiteral("relatorio.json")).toStdString();
    const std::string linked = folder.filePath(QStringLiteral("pelo-link.json")).toStdString();
    const std::string link = folder.filePath(QStringLiteral("link.json")).toStdString();
    std::ofstream(path) << "relatório anterior";
    std::ofstream(linked) << "outro anterior";
    std::filesystem::create_symlink(linked, link);
    std::ifstream heldOpen(path, std::ios::binary);
    struct stat before{};
    ASSERT_EQ(stat(path.c_str(), &before), 0);

    const std::string nowhere = "root@127.0.0.1:" + std::to_string(testsupport::unusedPort());
    for (const std::string& report : {path, link}) {
        ConsoleCall call;
        call.arguments = {"--source", nowhere + "/emp1", "--destination", nowhere + "/emp2", "--report", report};
        EXPECT_EQ(runConversor(call).exitStatus, 1);  // the login fails; the report tells it
    }

    for (const std::string& written : {path, linked}) {
        SCOPED_TRACE(written);
        const QJsonObject report = readReport(QString::fromStdString(written));
        EXPECT_EQ(report["outcome"].toString(), QStringLiteral("failed"));
        EXPECT_FALSE(report["failure"].toString().isEmpty());
    }
    struct stat after{};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(heldOpen), {}), "relatório anterior");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.path().toStdString()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"link.json", "pelo-link.json", "relatorio.json"}));
}

// A report path made a pipe while the run works is refused when the report is due, not replaced.
TEST_F(ConsoleTest, ReportPathThatBecomesAPipeDuringTheRunIsLeftAlone) {
    const ReportFolder folder;
    const std::string path = folder.filePath(QStringLiteral("relatorio.json")).toStdString();
    destination.sql().exec("LOCK TABLES funcionarios WRITE");
    ConsoleCall c = call(destination, {"--report", path});
    c.awaited = "Tabela: funcionarios";
    c.whenShown = [&] {
        // The report the run wrote as it started gives way to the pipe.
        EXPECT_EQ(readReport(QString::fromStdString(path))["outcome"].toString(), QStringLiteral("running"));
        std::filesystem::remove(path);
        EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
        destination.sql().exec("UNLOCK TABLES");
    };
    c.timeoutSeconds = 30;
    const ConsoleOutcome run = runConversor(c);
    EXPECT_TRUE(run.shownWhileRunning);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);  // the copy itself went through
    EXPECT_NE(run.err.find("o relatório '" + path + "' não é um arquivo comum: é um pipe (FIFO)"), std::string::npos)
        << run.err;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::fifo);
}

TEST_F(ConsoleTest, OnATerminalAsksThePasswordWithoutEchoAndDrawsProgress) {
    TestUser user("S3gredo!", "ALL", {&source});
    ConsoleCall c;
    c.arguments = {"--source", address(user.name(), source), "--destination", address("root", destination)};
    c.environment = {{"CONVERSOR_DESTINATION_PASSWORD", ""}};
    c.terminal = true;
    c.prompt = "Senha de " + user.name() + "@127.0.0.1:" + std::to_string(testsupport::serverPort()) + " (origem): ";
    c.typed = "S3gredo!\n";
    const ConsoleOutcome run = runConversor(c);

    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    EXPECT_NE(run.terminal.find(c.prompt), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.find("S3gredo!"), std::string::npos) << run.terminal;
    // One line redrawn in place for the table being copied, gone when the run ends.
    EXPECT_NE(run.terminal.find("\rfuncionarios - Registro: 3/3"), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.substr(run.terminal.size() - 4), "\r\x1b[K");
    // The log itself is the same as without a terminal.
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM pontos"), "3");
}

// A long step takes the progress line while it lasts: here emptying "pontos", whose one old row
// holds the delete up.
TEST_F(ConsoleTest, OnATerminalALongStepShowsOnTheProgressLine) {
    destination.sql().exec("INSERT INTO pontos (matricula) VALUES (99);"
                           "CREATE TRIGGER slow_delete BEFORE DELETE ON pontos FOR EACH ROW SET @pause = SLEEP(1.3)");
    ConsoleCall c;
    c.arguments = {"--source", address("root", source), "--destination", address("root", destination), "--delete"};
    c.environment = {{"CONVERSOR_SOURCE_PASSWORD", ""}, {"CONVERSOR_DESTINATION_PASSWORD", ""}};
    c.terminal = true;
    const ConsoleOutcome run = runConversor(c);

    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    const auto shown = run.terminal.find("\rApagando registros: pontos...\x1b[K");
    const auto ticked = run.terminal.find("\rApagando registros: pontos... 1 s\x1b[K");
    EXPECT_NE(shown, std::string::npos) << run.terminal;
    EXPECT_NE(ticked, std::string::npos) << run.terminal;
    EXPECT_LT(shown, ticked);
    EXPECT_NE(run.terminal.find("\rpontos - Registro: 3/3", ticked), std::string::npos) << run.terminal;
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM pontos"), "3");
}

TEST_F(ConsoleTest, PlanTellsWhatARunWouldDoAndWritesNothing) {
    // A login that may only read: any write would end the plan with a failure.
    TestUser reader("", "SELECT", {&source, &destination});
    const auto before = contentsOf(destination);
    ConsoleCall c;
    c.arguments = {"--source", address(reader.name(), source), "--destination", address(reader.name(), destination),
                   "--plan", "--delete"};
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "");

    const std::map<std::string, std::vector<std::string>> linesFor = {
        {"funcionarios",
         {"funcionarios: copiada, 3 registros da origem, apagada antes",
          "  idponto int(11): não copiada, o destino a preenche",
          "  matricula int(11): inteiro",
          "  nome varchar(40): texto",
          "  admissao date: data",
          "  salario float: decimal",
          "  bonus decimal(10,2): texto numérico",
          "  ramal varchar(5): texto, ausente na origem (valor padrão em todos os registros)"}},
        {"pontos",
         {"pontos: copiada, 3 registros da origem, apagada antes",
          "  idponto int(11): não copiada, o destino a preenche",
          "  matricula int(11): inteiro",
          "  controle char(1): texto, regra do controle"}},
        {"turnos", {"turnos: ignorada"}},
        {"visitantes", {"visitantes: não encontrada na origem"}},
    };
    std::vector<std::string> expected = {"origem: " + address(reader.name(), source),
                                         "destino: " + address(reader.name(), destination),
                                         "criptografia da origem: nenhuma", "criptografia do destino: nenhuma"};
    for (const std::string& table : tablesOf(destination))
        for (const std::string& line : linesFor.at(table)) expected.push_back(line);
    EXPECT_EQ(linesOf(run.out), expected);
    EXPECT_EQ(contentsOf(destination), before);
}

// A view in the gatehouse database is passed over, never deleted through; a foreign key the copy
// left broken is told in the log and the report; the plan says both beforehand.
TEST(ConsoleSchemas, ViewsAreSkippedAndBrokenKeysTold) {
    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};
    source.sql().exec(
        "CREATE TABLE v (a INT); INSERT INTO v VALUES (9);"
        "CREATE TABLE f (matricula INT); INSERT INTO f VALUES (1);");
    destination.sql().exec(
        "CREATE TABLE base (a INT); INSERT INTO base VALUES (1), (2); CREATE VIEW v AS SELECT a FROM base;"
        "CREATE TABLE f (matricula INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO f VALUES (1), (2);"
        "CREATE TABLE p (matricula INT, CONSTRAINT fk_p_matricula FOREIGN KEY (matricula) REFERENCES f (matricula))"
        "  ENGINE=InnoDB; INSERT INTO p VALUES (1), (2);");
    ConsoleCall c;
    c.arguments = {"--source", address("root", source), "--destination", address("root", destination), "--delete"};
    ConsoleCall plan = c;
    plan.arguments.push_back("--plan");
    const ConsoleOutcome planned = runConversor(plan);
    EXPECT_EQ(planned.exitStatus, 0) << planned.err;
    const std::vector<std::string> planLines = linesOf(planned.out);
    EXPECT_NE(std::find(planLines.begin(), planLines.end(), "v: visão, ignorada"), planLines.end()) << planned.out;

    const ReportFolder folder;
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));
    c.arguments.insert(c.arguments.end(), {"--report", reportPath.toStdString()});
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    for (const char* line :
         {"Tabela: base - NÃO ENCONTRADA ", "Tabela: f OK!", "Tabela: p - NÃO ENCONTRADA ",
          "Tabela: v - VISÃO, ignorada", "Chave estrangeira fk_p_matricula: 1 registro de p sem correspondente em f"})
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line << "\n" << run.out;
    EXPECT_EQ(lines.back(), kCompletion);
    EXPECT_EQ(destination.sql().rows("SELECT a FROM base ORDER BY a"), (std::vector<Row>{Row{"1"}, Row{"2"}}));

    const QJsonObject report = readReport(reportPath);
    EXPECT_EQ(report["outcome"].toString(), QStringLiteral("succeeded"));
    std::map<std::string, QString> outcomes;
    for (const QJsonValue& table : report["tables"].toArray())
        outcomes[table["name"].toString().toStdString()] = table["outcome"].toString();
    EXPECT_EQ(outcomes["v"], QStringLiteral("skipped_view"));
    EXPECT_EQ(outcomes["f"], QStringLiteral("copied"));
    EXPECT_EQ(report["broken_foreign_keys"], QJsonValue(QJsonArray{QJsonObject{{"name", "fk_p_matricula"},
                                                                               {"table", "p"},
                                                                               {"referenced_table", "f"},
                                                                               {"rows_without_parent", 1},
                                                                               {"failure", QJsonValue()}}}));
}

// A destination set up as real ones often are: on -03:00, with latin1 sessions for clients that do
// not ask. Texts keep their bytes, the 2038 limit its instant, and midnight in a TIME column arrives
// with nothing counted as adjusted.
TEST(ConsoleServerSettings, TextsInstantsAndMidnightArriveAsTheyWere) {
    testsupport::ExtraServer destinationServer({"--default-time-zone=-03:00", "--character-set-server=latin1",
                                                "--collation-server=latin1_swedish_ci",
                                                "--skip-character-set-client-handshake"});
    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst", destinationServer.port()};
    const char* const table =
        "CREATE TABLE registros (id INT, nome VARCHAR(40) CHARACTER SET utf8mb4, quando TIMESTAMP NULL DEFAULT NULL, "
        "hora TIME)";
    source.sql().exec(std::string(table) + "; SET SESSION time_zone = '+00:00';"
                      "INSERT INTO registros VALUES (1, X'41C3A7C3A36F20F09F9880', '2038-01-19 03:14:07', '00:00:00'),"
                      "(2, X'C3A920D096', '2010-05-13 20:30:15', '00:00:00');");
    destination.sql().exec(table);

    ConsoleCall c;
    c.arguments = {"--source", address("root", source), "--destination",
                   address("root", destination, destinationServer.port())};
    ConsoleCall plan = c;
    plan.arguments.push_back("--plan");
    const ConsoleOutcome planned = runConversor(plan);
    EXPECT_EQ(planned.exitStatus, 0) << planned.err;
    const std::vector<std::string> planLines = linesOf(planned.out);
    EXPECT_NE(std::find(planLines.begin(), planLines.end(),
                        "  quando timestamp: texto na forma do servidor, o mesmo instante (aaaa-mm-dd hh:nn:ss em UTC)"),
              planLines.end())
        << planned.out;

    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    const std::vector<std::string> lines = linesOf(run.out);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tabela: registros OK!"), lines.end()) << run.out;
    EXPECT_EQ(run.out.find("Valores ajustados"), std::string::npos) << run.out;
    const char* const check = "SELECT id, HEX(nome), UNIX_TIMESTAMP(quando), hora FROM registros ORDER BY id";
    const std::vector<Row> expected = source.sql().rows(check);
    ASSERT_EQ(expected.size(), 2u);
    ASSERT_EQ(expected[0], (Row{"1", "41C3A7C3A36F20F09F9880", "2147483647", "00:00:00"}));
    EXPECT_EQ(destination.sql().rows(check), expected);
}

}  // namespace
