// What the console refuses and how it says so: logins and databases it cannot use, the side a
// failure came from, its own texts in Portuguese, bad arguments, and report paths it will not write.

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

// A source "pontos" without "controle" ends the run with the design's report, after the side, its
// server and the table, as a server's failure is told.
TEST_F(ConsoleTest, PontosWithoutControleNamesTheSourceAndTheTable) {
    source.sql().exec("ALTER TABLE pontos DROP COLUMN controle");
    const ReportFolder folder;
    const QString reportPath = folder.filePath(QStringLiteral("relatorio.json"));
    ConsoleCall console = call(destination, {"--report", reportPath.toStdString()});
    console.environment = {{"CONVERSOR_SOURCE_PASSWORD", ""}, {"CONVERSOR_DESTINATION_PASSWORD", ""}};
    const ConsoleOutcome run = runConversor(console);

    const std::string expected = "Origem root@127.0.0.1:" + std::to_string(testsupport::serverPort()) +
                                 ": Tabela pontos: tbParadox: Campo 'controle' não encontrado.\n";
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(run.err, expected);
    EXPECT_EQ(readReport(reportPath)["failure"].toString().toStdString() + "\n", expected);
}

// What the program says is its own, in Portuguese: none of the client library's, the toolkit's or
// the system's English texts reaches the operator for the cases below. The servers' own texts are
// theirs; "'%s' is not a valid integer value" is the window's on purpose, never the command line's.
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
    for (const char* english :
         {"is not a valid port", "is not a valid integer", "No such file", "TLS/SSL error", "unsupported",
          "Permission denied", " FILE", "USER[", "[:PASSWORD]", "DATABASE[", "OPTION=VALUE"})
        EXPECT_EQ(all.find(english), std::string::npos) << english << "\n" << all;
}

INSTANTIATE_TEST_SUITE_P(Cases, ConsoleSpeaksPortuguese,
                         ::testing::Values(PortugueseCase{"Help", {"--help"}, 0, "--report ARQUIVO"},
                                           PortugueseCase{"PortOutOfRange",
                                                          {"--source", "root@127.0.0.1:70000/emp1", "--destination",
                                                           "root@127.0.0.1:@PORT@/emp2"},
                                                          2,
                                                          "'70000' não é um número de porta válido"},
                                           PortugueseCase{"PortNotAnInteger",
                                                          {"--source", "root@127.0.0.1:34a0/emp1", "--destination",
                                                           "root@127.0.0.1:@PORT@/emp2"},
                                                          2,
                                                          "('34a0' não é um número de porta válido)"},
                                           PortugueseCase{
                                               "ReportFolderMissing",
                                               {"--source", "root@127.0.0.1:@PORT@/emp1", "--destination",
                                                "root@127.0.0.1:@PORT@/emp2", "--report", "@FOLDER@/falta/r.json"},
                                               2,
                                               "a pasta do relatório '"},
                                           PortugueseCase{"CertificateWithoutKey",
                                                          {"--source", "root@127.0.0.1:@PORT@/emp1", "--destination",
                                                           "root@127.0.0.1:@PORT@/emp2?ssl-cert=@FOLDER@/client.pem"},
                                                          1,
                                                          "ssl-cert sem ssl-key"}),
                         [](const auto& info) { return std::string(info.param.name); });

// Arguments the program cannot use: exit status 2, the reason on one line of standard error and
// where to read on, never the whole usage.
struct BadArguments {
    const char* name;
    std::vector<std::string> arguments;
    std::string reason;
};

void PrintTo(const BadArguments& c, std::ostream* out) { *out << c.name; }

class ConsoleUsage : public ::testing::TestWithParam<BadArguments> {};

TEST_P(ConsoleUsage, WithExitStatusTwoAndOneLine) {
    ConsoleCall c;
    c.arguments = GetParam().arguments;
    const ConsoleOutcome run = runConversor(c);
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "conversor: " + GetParam().reason + "\nUse --help para ver as opções.\n");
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
                     "endereço 'root@h:abc/emp1' inválido ('abc' não é um número de porta válido); a forma é "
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
    c.timeoutSeconds = 120;  // a bound for a slow machine
    const ConsoleOutcome run = runConversor(c);
    EXPECT_TRUE(run.shownWhileRunning);
    EXPECT_EQ(run.exitStatus, 1);
    EXPECT_EQ(linesOf(run.out).back(), kCompletion);  // the copy itself went through
    EXPECT_NE(run.err.find("o relatório '" + path + "' não é um arquivo comum: é um pipe (FIFO)"), std::string::npos)
        << run.err;
    EXPECT_EQ(std::filesystem::symlink_status(path).type(), std::filesystem::file_type::fifo);
}


}  // namespace
