// The console's logins: passwords from the environment and the option files, a password written
// into the address, option files that others may write, and a line break in a table's name.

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


}  // namespace
