#pragma once
// What the console's suites share: a source and a destination that take the copy's branches, the
// destination's contents for comparing, a login with a password, a report folder, and the fixture
// that runs the program beside the window on twin databases.

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "tests/app/ConsoleProcess.h"
#include "tests/app/WindowTesting.h"
#include "tests/support/TestServer.h"

namespace consoletest {

using testsupport::Row;
using testsupport::ScratchDatabase;

inline const std::string kCompletion = "Fim da conversão! Obrigado por usar o Velmora!";

// A source and a destination that take the copy's branches: a refused row, a column the source
// lacks, a number column of the text kind, the controle rule, a table the source lacks, "turnos".
inline void fillSource(ScratchDatabase& source) {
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

inline void fillDestination(ScratchDatabase& destination) {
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

inline std::vector<std::string> tablesOf(ScratchDatabase& database) {
    std::vector<std::string> names;
    for (const Row& r : database.sql().rows("SHOW TABLES")) names.push_back(*r[0]);
    return names;
}

// Every table's rows, in a fixed order, by table name.
inline std::map<std::string, std::vector<Row>> contentsOf(ScratchDatabase& database) {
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
inline std::map<std::string, std::vector<Row>> contentsWithoutIds(ScratchDatabase& database) {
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

inline std::string address(const std::string& user, const ScratchDatabase& database, int port = testsupport::serverPort()) {
    return user + "@127.0.0.1:" + std::to_string(port) + "/" + database.name();
}

// The window's log as the run wrote it: without the window's own last line, where its record went.
inline std::vector<std::string> toLines(const QStringList& lines) {
    std::vector<std::string> out;
    for (const QString& line : lines) out.push_back(line.toStdString());
    if (!out.empty() && out.back().starts_with("Registro salvo em ")) out.pop_back();
    return out;
}

inline QJsonObject readReport(const QString& path) {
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

}  // namespace consoletest
