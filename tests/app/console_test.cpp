// The program without a window, run as a child process with no display in its environment, the way
// a script or a person over SSH runs it; set beside the window doing the same job on twin databases.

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
#include <map>
#include <thread>

#include "app/ErrorReport.h"
#include "app/SystemLocale.h"
#include "conversion/ConversionRun.h"
#include "panels/ServerPanel.h"
#include "tests/app/ConsoleProcess.h"
#include "tests/app/WindowTesting.h"
#include "tests/conversion/RecordingObserver.h"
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

std::string address(const std::string& user, const ScratchDatabase& database, int port = testsupport::serverPort()) {
    return user + "@127.0.0.1:" + std::to_string(port) + "/" + database.name();
}

std::vector<std::string> toLines(const QStringList& lines) {
    std::vector<std::string> out;
    for (const QString& line : lines) out.push_back(line.toStdString());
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

    // The operator's whole job in the window, from source to `target`.
    void convertInTheWindow(ScratchDatabase& target, bool deleteTicked) {
        const QString port = QString::number(testsupport::serverPort());
        typeInto(window->Edit6, port);
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        typeInto(window->Edit8, port);
        QTest::mouseClick(window->Button2, Qt::LeftButton);
        window->ComboBox1->setCurrentIndex(window->ComboBox1->findText(QString::fromStdString(source.name())));
        window->ComboBox2->setCurrentIndex(window->ComboBox2->findText(QString::fromStdString(target.name())));
        ASSERT_EQ(window->ComboBox2->currentText().toStdString(), target.name());
        if (deleteTicked) QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
        ASSERT_EQ(window->CheckBox1->isChecked(), deleteTicked);
        QTest::mouseClick(window->btConverter, Qt::LeftButton);
    }

    ConsoleCall call(ScratchDatabase& target, std::vector<std::string> more = {}) {
        ConsoleCall c;
        c.arguments = {"--source", address("root", source), "--destination", address("root", target)};
        c.arguments.insert(c.arguments.end(), more.begin(), more.end());
        return c;
    }

    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};  // the console's
    ScratchDatabase twin{"empdst"};         // the window's
};

class ConsoleBesideWindow : public ConsoleTest, public ::testing::WithParamInterface<bool> {};

TEST_P(ConsoleBesideWindow, SameLogLinesAndSameDestinationAsTheWindow) {
    const bool deleteFirst = GetParam();
    convertInTheWindow(twin, deleteFirst);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    ASSERT_EQ(boxes.boxes[0].kind, app::BoxKind::Information);

    const ConsoleOutcome run = runConversor(call(destination, deleteFirst ? std::vector<std::string>{"--delete"}
                                                                          : std::vector<std::string>{}));
    EXPECT_EQ(run.exitStatus, 0);
    EXPECT_EQ(run.err, "");  // not a terminal: no progress line
    std::vector<std::string> expected = toLines(window->logLines());
    ASSERT_GT(expected.size(), 6u);
    expected.push_back(kCompletion);
    EXPECT_EQ(linesOf(run.out), expected);
    EXPECT_EQ(run.out.back(), '\n');

    EXPECT_EQ(contentsOf(destination), contentsOf(twin));
    // The delete option made its difference: the old row went, or stayed.
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM funcionarios WHERE matricula = 99"),
              deleteFirst ? "0" : "1");
}

INSTANTIATE_TEST_SUITE_P(DeleteOption, ConsoleBesideWindow, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Delete" : "NoDelete"; });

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
    EXPECT_EQ(told[0].rfind("Servidor: Waiting for table metadata lock (", 0), 0u) << told[0];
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

TEST_F(ConsoleTest, ReportTellsTheRunTableByTable) {
    // What the run itself says it did, on the twin, is what the report must say.
    db::DatabaseObjects objects;
    objects.regional = app::regionalSettingsOf(QLocale::system());
    for (db::Connection* side : {&objects.ConexaoVelmora, &objects.ConexaoPortaria}) {
        side->setHostName("127.0.0.1");
        side->setPort(testsupport::serverPort());
        side->setUser("root");
    }
    testsupport::RecordingObserver recorder;
    conversion::RunResult twinResult;
    conversion::runConversion(objects, recorder, twin.name(), source.name(), twinResult);

    const ReportFolder folder;
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));
    const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
    const ConsoleOutcome run = runConversor(call(destination, {"--report", reportPath.toStdString()}));
    const QDateTime after = QDateTime::currentDateTimeUtc().addMSecs(1);
    ASSERT_EQ(run.exitStatus, 0) << run.err;

    const QJsonObject report = readReport(reportPath);
    EXPECT_EQ(report["source"].toString().toStdString(), address("root", source));
    EXPECT_EQ(report["destination"].toString().toStdString(), address("root", destination));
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
    EXPECT_EQ(report.keys(), (QStringList{"delete", "destination", "failure", "finished", "outcome", "source",
                                          "started", "tables"}));
}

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

    // The text the window's panel gets for the same login, through the general error report.
    std::string message = "Banco de dados de empresa '" + database + "' não encontrado em " + user.name() +
                          "@127.0.0.1:" + std::to_string(port);
    db::DatabaseObjects objects;
    try {
        panels::connectServerPanel(objects.ConexaoVelmora, objects.tbParadox,
                                   {"127.0.0.1", user.name(), c.sourcePassword ? c.sourcePassword : "",
                                    std::to_string(port)});
    } catch (const panels::ConnectFailure& failure) {
        message = failure.what();
    }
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
        BadArguments{"UnknownOption", {"--source", "root@h:1/emp1", "--destination", "root@h:1/emp2", "--force"},
                     "opção desconhecida: --force"},
        BadArguments{"PortNotAnInteger",
                     {"--source", "root@h:abc/emp1", "--destination", "root@h:1/emp2"},
                     "endereço 'root@h:abc/emp1' inválido ('abc' is not a valid integer value); a forma é "
                     "USER@HOST:PORT/DATABASE"},
        BadArguments{"PlanWithReport",
                     {"--plan", "--report", "r.json", "--source", "root@h:1/emp1", "--destination", "root@h:1/emp2"},
                     "--report não vai com --plan"}),
    [](const auto& info) { return std::string(info.param.name); });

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
                                         "destino: " + address(reader.name(), destination)};
    for (const std::string& table : tablesOf(destination))
        for (const std::string& line : linesFor.at(table)) expected.push_back(line);
    EXPECT_EQ(linesOf(run.out), expected);
    EXPECT_EQ(contentsOf(destination), before);
}

}  // namespace
