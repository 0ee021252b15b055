// The console on a terminal (the password asked, the progress drawn), the plan of a run, and
// destinations set up as real ones are: views, broken keys, their own zone and character set.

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

TEST_F(ConsoleTest, OnATerminalAsksThePasswordWithoutEchoAndDrawsProgress) {
    TestUser user("S3gredo!", "ALL", {&source});
    ConsoleCall c;
    c.arguments = {"--source", address(user.name(), source), "--destination", address("root", destination), "--jobs",
                   "1"};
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

// A password is asked only when the user asks for it or the server refused the login made without
// one: an account with an empty password is never asked; a password typed for one server serves
// the other side on it, so it is asked once; ?password asks before the login.
TEST_F(ConsoleTest, OnATerminalAPasswordIsAskedOnlyWhenNeeded) {
    const std::string prompt = "Senha de ";
    ConsoleCall empty;
    empty.arguments = {"--source", address("root", source), "--destination", address("root", destination), "--plan"};
    empty.terminal = true;
    const ConsoleOutcome notAsked = runConversor(empty);
    EXPECT_EQ(notAsked.exitStatus, 0) << notAsked.terminal;
    EXPECT_EQ(notAsked.terminal.find(prompt), std::string::npos) << notAsked.terminal;

    TestUser user("S3gredo!", "ALL", {&source, &destination});
    const std::string server = user.name() + "@127.0.0.1:" + std::to_string(testsupport::serverPort());
    ConsoleCall once;
    once.arguments = {"--source", address(user.name(), source), "--destination", address(user.name(), destination),
                      "--plan"};
    once.terminal = true;
    once.prompt = "Senha de " + server + " (destino): ";  // the destination logs in first
    once.typed = "S3gredo!\n";
    const ConsoleOutcome askedOnce = runConversor(once);
    EXPECT_EQ(askedOnce.exitStatus, 0) << askedOnce.terminal;
    const auto first = askedOnce.terminal.find(prompt);
    ASSERT_NE(first, std::string::npos) << askedOnce.terminal;
    EXPECT_EQ(askedOnce.terminal.find(prompt, first + 1), std::string::npos) << askedOnce.terminal;

    // Asked for: on the terminal before the login, even with a password in the environment.
    ConsoleCall asked;
    asked.arguments = {"--source", address(user.name(), source) + "?password", "--destination",
                       address("root", destination), "--plan"};
    asked.environment = {{"CONVERSOR_SOURCE_PASSWORD", "errada"}};
    asked.terminal = true;
    asked.prompt = "Senha de " + server + " (origem): ";
    asked.typed = "S3gredo!\n";
    const ConsoleOutcome askedFor = runConversor(asked);
    EXPECT_EQ(askedFor.exitStatus, 0) << askedFor.terminal;
    EXPECT_NE(askedFor.terminal.find(asked.prompt), std::string::npos) << askedFor.terminal;

    // Without a terminal a refused login stays refused, and an asked one is an argument error.
    ConsoleCall noTerminal = once;
    noTerminal.terminal = false;
    const ConsoleOutcome refused = runConversor(noTerminal);
    EXPECT_EQ(refused.exitStatus, 1);
    EXPECT_NE(refused.err.find("Access denied"), std::string::npos) << refused.err;
    asked.terminal = false;
    const ConsoleOutcome cannotAsk = runConversor(asked);
    EXPECT_EQ(cannotAsk.exitStatus, 2);
    EXPECT_EQ(cannotAsk.err, "conversor: a senha de " + server +
                                 " (origem) é pedida no terminal, mas a entrada não é um terminal\n"
                                 "Use --help para ver as opções.\n");
}

// A long step takes the progress line while it lasts: here emptying "pontos", whose one old row
// holds the delete up.
TEST_F(ConsoleTest, OnATerminalALongStepShowsOnTheProgressLine) {
    destination.sql().exec("INSERT INTO pontos (matricula) VALUES (99);"
                           "CREATE TRIGGER slow_delete BEFORE DELETE ON pontos FOR EACH ROW SET @pause = SLEEP(1.3)");
    ConsoleCall c;
    c.arguments = {
        "--source", address("root", source), "--destination", address("root", destination), "--delete", "--jobs", "1"};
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

// Several tables at once: the progress line shows the tables in work and the whole, and goes at the end.
TEST_F(ConsoleTest, OnATerminalTheTablesInWorkShowOnTheProgressLine) {
    destination.sql().exec(
        "INSERT INTO pontos (matricula) VALUES (99);"
        "CREATE TRIGGER slow_delete BEFORE DELETE ON pontos FOR EACH ROW SET @pause = SLEEP(1.3)");
    ConsoleCall c;
    c.arguments = {
        "--source", address("root", source), "--destination", address("root", destination), "--delete", "--jobs", "2"};
    c.environment = {{"CONVERSOR_SOURCE_PASSWORD", ""}, {"CONVERSOR_DESTINATION_PASSWORD", ""}};
    c.terminal = true;
    const ConsoleOutcome run = runConversor(c);

    EXPECT_EQ(run.exitStatus, 0) << run.terminal;
    EXPECT_NE(run.terminal.find("Em andamento: Apagando registros: pontos - "), std::string::npos) << run.terminal;
    EXPECT_NE(run.terminal.find(" tabelas prontas"), std::string::npos) << run.terminal;
    EXPECT_EQ(run.terminal.substr(run.terminal.size() - 4), "\r\x1b[K");
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);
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
          "  idponto int(11): não copiada, o destino a preenche", "  matricula int(11): inteiro",
          "  nome varchar(40): texto", "  admissao date: data", "  salario float: decimal",
          "  bonus decimal(10,2): texto numérico, NULL mantido (o destino ajustaria o valor padrão)",
          "  ramal varchar(5): texto, ausente na origem (valor padrão em todos os registros)"}},
        {"pontos",
         {"pontos: copiada, 3 registros da origem, apagada antes",
          "  idponto int(11): não copiada, o destino a preenche", "  matricula int(11): inteiro",
          "  controle char(1): texto, regra do controle"}},
        {"turnos", {"turnos: ignorada"}},
        {"visitantes", {"visitantes: não encontrada na origem"}},
    };
    std::vector<std::string> expected = {"origem: " + address(reader.name(), source),
                                         "destino: " + address(reader.name(), destination),
                                         "criptografia da origem: nenhuma", "criptografia do destino: nenhuma",
                                         // A login that may neither lock the tables nor the server.
                                         "instantâneo da origem: conexões de leitura iniciadas uma após a outra, "
                                         "sem um instante comum (faltam os privilégios LOCK TABLES e RELOAD)"};
    for (const std::string& table : tablesOf(destination))
        for (const std::string& line : linesFor.at(table)) expected.push_back(line);
    // After the encryption, the lanes the run would copy on, which the machine's cores decide.
    std::vector<std::string> lines = linesOf(run.out);
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(lines[4].starts_with("Vias de cópia: ")) << lines[4];
    lines.erase(lines.begin() + 4);
    EXPECT_EQ(lines, expected);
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
    EXPECT_NE(
        std::find(planLines.begin(), planLines.end(),
                  "  quando timestamp: texto na forma do servidor, o mesmo instante (aaaa-mm-dd hh:nn:ss em UTC), "
                  "NULL mantido (o destino ajustaria o valor padrão)"),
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
