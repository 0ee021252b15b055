// What the window's runs leave behind: the log and the report of each run in the user's data
// folder, views and broken keys in both, and a run whose record cannot be kept.

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <functional>

#include "app/AppInfo.h"
#include "app/RunArchive.h"
#include "tests/app/HeldTable.h"
#include "tests/app/WindowTesting.h"
#include "tests/support/TestServer.h"

#include "tests/app/WindowConversionFixture.h"

using windowtest::WindowConversion;

namespace {

using testsupport::Row;
using windowtest::fileBytes;
using windowtest::kTitle;



// A failed run and the run that mends it leave a pair each in the user's data folder: the lines
// each wrote to the window's log, and its report as the command line writes it.
TEST_F(WindowConversion, EachRunLeavesItsLogAndReportInTheDataFolder) {
    destination.sql().exec("ALTER TABLE pontos DROP COLUMN controle");
    connectPanels();
    pressConvert();
    const qsizetype firstRunLines = window->logLines().size();
    destination.sql().exec("ALTER TABLE pontos ADD COLUMN controle CHAR(1)");
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
    pressConvert();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    const QStringList log = window->logLines();

    const QString folder = app::runArchiveFolder();
    EXPECT_TRUE(folder.startsWith(dataHome.path() + QLatin1Char('/'))) << folder.toStdString();
    const QStringList files = QDir(folder).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 4) << files.join(' ').toStdString();
    const QString address = QStringLiteral("root@localhost:%1/").arg(testsupport::serverPort());

    struct Expected {
        QStringList lines;
        bool succeeded;
        QString failure;
        QString source, destination;
        bool deleteFirst;
        QStringList tables;
    };
    const Expected runs[] = {
        {log.mid(0, firstRunLines), false, boxes.boxes[0].text, address + QString::fromStdString(source.name()),
         address + QString::fromStdString(destination.name()), false, {"funcionarios", "pontos"}},
        {log.mid(firstRunLines), true, QString(), address + QString::fromStdString(source.name()),
         address + QString::fromStdString(destination.name()), true, {"funcionarios", "pontos"}},
    };
    // Named after the start of each run, the earlier first.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const Expected& expected = runs[run];
        const QString base = files[2 * run].chopped(5);  // "*.json" sorts before "*.log"
        ASSERT_EQ(files[2 * run + 1], base + QStringLiteral(".log")) << files.join(' ').toStdString();
        const QJsonObject report = QJsonDocument::fromJson(fileBytes(QDir(folder).filePath(base + ".json"))).object();

        // The window's last line of the run says where its log went; the log holds a header, the
        // run's lines and, for a failure, its text.
        const QString logPath = QDir(folder).filePath(base + ".log");
        ASSERT_FALSE(expected.lines.isEmpty());
        EXPECT_EQ(expected.lines.last(), QStringLiteral("Registro salvo em ") + logPath);
        QStringList saved{QStringLiteral("Conversor ") + app::applicationVersion(),
                          QStringLiteral("Origem: ") + expected.source,
                          QStringLiteral("Destino: ") + expected.destination,
                          QStringLiteral("Apagar dados ao importar: ") + (expected.deleteFirst ? "sim" : "não"),
                          QStringLiteral("Início: ") + report["started"].toString(),
                          QStringLiteral("Fim: ") + report["finished"].toString(),
                          QStringLiteral("Resultado: ") + (expected.succeeded ? "concluída" : "falhou"),
                          QString()};
        saved += expected.lines.mid(0, expected.lines.size() - 1);
        if (!expected.succeeded) saved << QString() << QStringLiteral("Falha: ") + expected.failure;
        EXPECT_EQ(QString::fromUtf8(fileBytes(logPath)), saved.join('\n') + QLatin1Char('\n'));

        EXPECT_EQ(report["outcome"].toString(), expected.succeeded ? "succeeded" : "failed");
        EXPECT_EQ(report["failure"].toString(), expected.failure);
        EXPECT_EQ(report["failure"].isNull(), expected.succeeded);
        EXPECT_EQ(report["source"].toString(), expected.source);
        EXPECT_EQ(report["destination"].toString(), expected.destination);
        EXPECT_EQ(report["delete"].toBool(), expected.deleteFirst);
        QStringList tables;
        for (const QJsonValue& table : report["tables"].toArray()) tables << table["name"].toString();
        EXPECT_EQ(tables, expected.tables);
        const QDateTime started = QDateTime::fromString(report["started"].toString(), Qt::ISODateWithMs);
        EXPECT_EQ(base, QStringLiteral("conversao-") + started.toString("yyyyMMdd'T'HHmmss.zzz'Z'"));
    }
}

// A view the window's run passes over and a foreign key it left broken: both in the window's log
// and in the record the run leaves.
TEST_F(WindowConversion, ViewsAndBrokenKeysAreInTheLogAndTheRecord) {
    destination.sql().exec(
        "CREATE VIEW resumo AS SELECT matricula FROM funcionarios;"
        "CREATE TABLE cadastro (matricula INT PRIMARY KEY) ENGINE=InnoDB; INSERT INTO cadastro VALUES (10);"
        "ALTER TABLE pontos ADD CONSTRAINT fk_pontos FOREIGN KEY (matricula) REFERENCES cadastro (matricula);");
    connectPanels();
    pressConvert();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information);
    const QStringList log = window->logLines();
    EXPECT_TRUE(log.contains(QStringLiteral("Tabela: resumo - VISÃO, ignorada"))) << log.join('\n').toStdString();
    const QString broken =
        QStringLiteral("Chave estrangeira fk_pontos: 2 registros de pontos sem correspondente em cadastro");
    EXPECT_TRUE(log.contains(broken)) << log.join('\n').toStdString();

    const QDir folder(app::runArchiveFolder());
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(files.size(), 2) << files.join(' ').toStdString();
    EXPECT_TRUE(QString::fromUtf8(fileBytes(folder.filePath(files[1]))).contains(broken + QLatin1Char('\n')));
    const QJsonObject report = QJsonDocument::fromJson(fileBytes(folder.filePath(files[0]))).object();
    EXPECT_EQ(report["broken_foreign_keys"], QJsonValue(QJsonArray{QJsonObject{{"name", "fk_pontos"},
                                                                               {"table", "pontos"},
                                                                               {"referenced_table", "cadastro"},
                                                                               {"rows_without_parent", 2},
                                                                               {"failure", QJsonValue()}}}));
    QStringList outcomes;
    for (const QJsonValue& table : report["tables"].toArray())
        outcomes << table["name"].toString() + QLatin1Char(' ') + table["outcome"].toString();
    EXPECT_EQ(outcomes,
              (QStringList{"cadastro not_found", "funcionarios copied", "pontos copied", "resumo skipped_view"}));
}

// A data folder that cannot be made costs the record only: the run and the window go as always.
TEST_F(WindowConversion, ARecordThatCannotBeKeptChangesNothingOfTheRun) {
    const QString blocker = dataHome.filePath(QStringLiteral("not-a-folder"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    qputenv("XDG_DATA_HOME", QFile::encodeName(blocker));
    connectPanels();
    pressConvert();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information);
    const QStringList log = window->logLines();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[log.size() - 2], QStringLiteral("Tabela: pontos OK!"));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Registro não salvo: Não foi possível criar a pasta ")))
        << log.last().toStdString();
    EXPECT_EQ(destinationRows("SELECT COUNT(*) FROM pontos"), (std::vector<Row>{Row{"3"}}));
    EXPECT_TRUE(QFileInfo(blocker).isFile());  // left as it was
}
}  // namespace
