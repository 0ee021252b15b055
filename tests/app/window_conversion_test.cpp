// The whole job from the window, as an operator does it: type the ports, press both Conectar
// buttons, choose the databases, maybe tick the delete option, press Converter!.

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

using windowtest::WindowTest;

namespace {

using testsupport::Row;

const QString kTitle = QStringLiteral("Conversor Paradox/Mysql");

class WindowConversion : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        source.sql().exec(R"(
            CREATE TABLE pontos (id INT, matricula INT, controle VARCHAR(1));
            INSERT INTO pontos VALUES (1, 10, ''), (2, 20, '*'), (3, 30, 'X');
            CREATE TABLE funcionarios (matricula INT, nome VARCHAR(30));
            INSERT INTO funcionarios VALUES (10, 'Zoë'), (20, 'João');)");
        destination.sql().exec(R"(
            CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(30));
            INSERT INTO funcionarios (matricula, nome) VALUES (99, 'antigo');
            CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, controle CHAR(1));)");
    }

    void connectPanels() { WindowTest::connectPanels(testsupport::serverPort(), source.name(), destination.name()); }

    // Presses Converter! and waits for the run it starts, if any, to end.
    void pressConvert() {
        QTest::mouseClick(window->btConverter, Qt::LeftButton);
        waitForRunEnd();
    }

    std::vector<Row> destinationRows(const std::string& select) { return destination.sql().rows(select); }

    // The path of the one .log the runs left in the data folder.
    static QString savedLog() {
        const QDir folder(app::runArchiveFolder());
        const QStringList logs = folder.entryList({QStringLiteral("*.log")}, QDir::Files);
        EXPECT_EQ(logs.size(), 1) << logs.join(' ').toStdString();
        return folder.filePath(logs.value(0));
    }

    // Does what the operator does once the copy has started (the window keeps its events while the
    // copy works on its thread).
    void duringTheRun(std::function<void()> action) {
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, window.get(), [this, poll, action] {
            if (!window->runInProgress()) return;
            poll->stop();
            action();
        });
        poll->start(0);
    }

    // What the operator could change of a run: both panels' fields, lists and buttons, the delete option.
    std::vector<QWidget*> runControls() const {
        return {window->Edit1,   window->Edit2,   window->Edit3,    window->Edit4,     window->Edit5,
                window->Edit6,   window->Edit7,   window->Edit8,    window->ComboBox1, window->ComboBox2,
                window->Button1, window->Button2, window->CheckBox1};
    }
    QStringList enabledControls() const {
        QStringList names;
        for (QWidget* control : runControls())
            if (control->isEnabled()) names << control->objectName();
        return names;
    }

    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
};

TEST_F(WindowConversion, ConvertsFromTheWindowAndCloses) {
    connectPanels();
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(window->CheckBox1->isChecked());
    pressConvert();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Informação"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Fim da conversão! Obrigado por usar o Velmora!"));

    const QStringList log = window->logLines();
    ASSERT_GE(log.size(), 7);
    EXPECT_EQ(log.mid(0, 2), (QStringList{"", ""}));
    EXPECT_TRUE(log[2].startsWith("IMPORTANDO EMPVELM")) << log[2].toStdString();
    EXPECT_EQ(log.mid(3, 4),
              (QStringList{"Iniciando importação", "", "Tabela: funcionarios OK!", "Tabela: pontos OK!"}));
    ASSERT_EQ(log.size(), 8);
    EXPECT_EQ(log[7], QStringLiteral("Registro salvo em ") + savedLog());
    EXPECT_EQ(window->lbstatus->text(), QStringLiteral("Tabela 2 de 2 - Registro: 3/3"));
    EXPECT_TRUE(window->btConverter->isEnabled());

    EXPECT_EQ(destinationRows("SELECT matricula, nome FROM funcionarios ORDER BY idponto"),
              (std::vector<Row>{Row{"10", "Zoë"}, Row{"20", "João"}}));
    EXPECT_EQ(destinationRows("SELECT matricula, controle FROM pontos ORDER BY idponto"),
              (std::vector<Row>{Row{"10", "O"}, Row{"20", "I"}, Row{"30", "X"}}));

    // The end of the run closes the window, which ends the program.
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowConversion, AltCStartsTheRunFromAnywhere) {
    connectPanels();
    window->Edit1->setFocus();
    QTest::keyClick(window->Edit1, Qt::Key_C, Qt::AltModifier);
    // The shortcut presses the button the way a click does, a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t{1}, 5000);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information);
    EXPECT_EQ(destinationRows("SELECT COUNT(*) FROM funcionarios"), (std::vector<Row>{Row{"3"}}));
}

TEST_F(WindowConversion, RefusesUntilBothPanelsAreConnected) {
    pressConvert();
    const QString port = QString::number(testsupport::serverPort());
    typeInto(window->Edit8, port);
    pressConnect(window->Button2);
    pressConvert();

    ASSERT_EQ(boxes.boxes.size(), 2u);
    for (const app::Box& box : boxes.boxes) {
        EXPECT_EQ(box.kind, app::BoxKind::Plain);
        EXPECT_EQ(box.caption, kTitle);
    }
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Conecte no banco de dados da Portaria!"));
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Conecte no banco de dados do Velmora!"));
    EXPECT_TRUE(window->logLines().join("").isEmpty());
    EXPECT_TRUE(window->btConverter->isEnabled());
}

TEST_F(WindowConversion, FailedRunIsReportedAndTheWindowStaysUsable) {
    // The gatehouse's "pontos" has no "controle" to take the "O" of the first row.
    destination.sql().exec("ALTER TABLE pontos DROP COLUMN controle");
    connectPanels();
    pressConvert();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Error);
    EXPECT_EQ(boxes.boxes[0].caption, kTitle);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("qySQL: Parameter 'pcontrole' not found."));
    const QStringList log = window->logLines();
    ASSERT_GE(log.size(), 2);
    EXPECT_EQ(log[log.size() - 2], QStringLiteral("Tabela: pontos"));
    // The log's last line says where the run's record went.
    EXPECT_EQ(log.last(), QStringLiteral("Registro salvo em ") + savedLog());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->btConverter->isEnabled());
    EXPECT_EQ(enabledControls().size(), static_cast<qsizetype>(runControls().size()))
        << enabledControls().join(' ').toStdString();
    // What was copied before the failure stays.
    EXPECT_EQ(destinationRows("SELECT COUNT(*) FROM funcionarios"), (std::vector<Row>{Row{"3"}}));

    // The operator mends the destination and converts again without a restart.
    destination.sql().exec("ALTER TABLE pontos ADD COLUMN controle CHAR(1)");
    pressConvert();
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].kind, app::BoxKind::Information);
    EXPECT_EQ(destinationRows("SELECT COUNT(*) FROM pontos"), (std::vector<Row>{Row{"3"}}));
}

QByteArray fileBytes(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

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

TEST_F(WindowConversion, ConnectDuringTheRunLeavesTheRunsConnectionsAlone) {
    connectPanels();
    // The operator presses both Conectar buttons while the copy works.
    bool pressed = false;
    duringTheRun([this, &pressed] {
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        QTest::mouseClick(window->Button2, Qt::LeftButton);
        pressed = true;
    });
    pressConvert();
    EXPECT_TRUE(pressed);
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(destinationRows("SELECT COUNT(*) FROM pontos"), (std::vector<Row>{Row{"3"}}));
    EXPECT_EQ(window->objects().ConexaoPortaria.database(), destination.name());
}

TEST_F(WindowConversion, StatusLineTellsOfALongDeleteThenCountsRowsAgain) {
    // Emptying "funcionarios" takes over a second: its one old row holds the delete up.
    destination.sql().exec("CREATE TRIGGER slow_delete BEFORE DELETE ON funcionarios FOR EACH ROW SET @pause = SLEEP(1.3)");
    connectPanels();
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
    QStringList seen;
    auto* watch = new QTimer(window.get());
    QObject::connect(watch, &QTimer::timeout, window.get(), [this, &seen] {
        const QString text = window->lbstatus->text();
        if (window->runInProgress() && (seen.isEmpty() || seen.last() != text)) seen << text;
    });
    watch->start(5);
    pressConvert();
    watch->stop();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information) << boxes.boxes[0].text.toStdString();
    // The step's text comes and counts a second; then the line counts rows again (the line's empty
    // text, come back between the two, and the first counts pass too briefly to be seen for sure).
    // The table's place shows before the step's text does.
    seen.removeAll(QString());
    seen.removeAll(QStringLiteral("Tabela 1 de 2"));
    const QStringList expected{"Tabela 1 de 2 - Apagando registros: funcionarios...",
                               "Tabela 1 de 2 - Apagando registros: funcionarios... 1 s"};
    ASSERT_GE(seen.size(), expected.size()) << seen.join(" | ").toStdString();
    EXPECT_EQ(seen.mid(0, expected.size()), expected) << seen.join(" | ").toStdString();
    static const QRegularExpression counting(QStringLiteral("^Tabela [12] de 2( - Registro: [0-9]+/[0-9]+)?$"));
    for (const QString& text : seen.mid(expected.size()))
        EXPECT_TRUE(counting.match(text).hasMatch()) << text.toStdString();
    EXPECT_EQ(window->lbstatus->text(), QStringLiteral("Tabela 2 de 2 - Registro: 3/3"));
    EXPECT_EQ(destinationRows("SELECT matricula FROM funcionarios ORDER BY idponto"), (std::vector<Row>{Row{"10"}, Row{"20"}}));
}

// Another client holds the gatehouse's table: the status line tells what the server says of the
// run's waiting statement, and the counter shows alone once the wait is over.
TEST_F(WindowConversion, StatusLineTellsWhatTheServerSaysOfAStatementThatWaits) {
    testsupport::SqlClient holder(destination.port(), destination.name());
    holder.exec("LOCK TABLES funcionarios WRITE");
    connectPanels();
    QString told;
    QElapsedTimer since;
    since.start();
    auto* watch = new QTimer(window.get());
    QObject::connect(watch, &QTimer::timeout, window.get(), [this, &told, &holder, &since] {
        const QString text = window->lbstatus->text();
        if (!told.isEmpty() || (!text.contains(QStringLiteral("Destino: ")) && since.elapsed() < 20000)) return;
        told = text.isEmpty() ? QStringLiteral("(nothing after 20 s)") : text;
        holder.exec("UNLOCK TABLES");
    });
    watch->start(20);
    pressConvert();
    watch->stop();

    EXPECT_TRUE(told.contains(QStringLiteral("Destino: Waiting for table metadata lock ("))) << told.toStdString();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(window->lbstatus->text(), QStringLiteral("Tabela 2 de 2 - Registro: 3/3"));
    EXPECT_EQ(destinationRows("SELECT matricula FROM funcionarios ORDER BY idponto"),
              (std::vector<Row>{Row{"99"}, Row{"10"}, Row{"20"}}));
}

// While the run waits mid-table, nothing the operator could change of it is live; the delete
// option the run started with holds for every table, whatever becomes of the box; the status line
// says where the run is.
TEST_F(WindowConversion, TheRunHoldsItsControlsAndItsDeleteOption) {
    destination.sql().exec("INSERT INTO pontos (matricula, controle) VALUES (98, 'A')");
    canceltest::HeldTable held(destination, "funcionarios");
    connectPanels();
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(window->CheckBox1->isChecked());
    QTest::mouseClick(window->btConverter, Qt::LeftButton);
    ASSERT_TRUE(window->runInProgress());

    bool waited = false;
    QStringList liveDuringTheRun;
    bool convertLive = true, tickedAfterAClick = false;
    QString status;
    QString logWhileWaiting;
    int boxesBefore = -1;
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, window.get(), [&] {
        if (waited || !held.runWaits()) return;
        waited = true;
        poll->stop();
        liveDuringTheRun = enabledControls();
        convertLive = window->btConverter->isEnabled();
        status = window->lbstatus->text();
        logWhileWaiting = QString::fromUtf8(fileBytes(savedLog()));
        // The operator's clicks and keys reach nothing.
        QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
        tickedAfterAClick = window->CheckBox1->isChecked();
        QTest::mouseClick(window->Button1, Qt::LeftButton);
        window->Edit4->setFocus();
        QTest::keyClick(window->Edit4, Qt::Key_Return);
        boxesBefore = static_cast<int>(boxes.boxes.size());
        // Even a box changed behind the run's back changes nothing of it.
        window->CheckBox1->setChecked(false);
        held.release();
    });
    poll->start(20);
    waitForRunEnd();
    ASSERT_TRUE(waited) << held.seen;

    EXPECT_TRUE(liveDuringTheRun.isEmpty()) << liveDuringTheRun.join(' ').toStdString();
    EXPECT_FALSE(convertLive);
    EXPECT_TRUE(tickedAfterAClick);
    EXPECT_EQ(boxesBefore, 0);
    EXPECT_FALSE(window->connectInProgress());
    EXPECT_TRUE(status.startsWith(QStringLiteral("Tabela 1 de 2"))) << status.toStdString();
    // Until its end, the run's log says it runs (a killed program leaves that).
    EXPECT_TRUE(logWhileWaiting.contains(QStringLiteral("\nFim: -\nResultado: em andamento\n")))
        << logWhileWaiting.toStdString();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information) << boxes.boxes[0].text.toStdString();
    // Both tables were emptied first, the second after the box was unticked.
    EXPECT_EQ(destinationRows("SELECT matricula FROM funcionarios ORDER BY idponto"),
              (std::vector<Row>{Row{"10"}, Row{"20"}}));
    EXPECT_EQ(destinationRows("SELECT matricula FROM pontos ORDER BY idponto"),
              (std::vector<Row>{Row{"10"}, Row{"20"}, Row{"30"}}));
    const QDir folder(app::runArchiveFolder());
    const QStringList reports = folder.entryList({QStringLiteral("*.json")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    EXPECT_TRUE(QJsonDocument::fromJson(fileBytes(folder.filePath(reports[0]))).object()["delete"].toBool());
    EXPECT_TRUE(QString::fromUtf8(fileBytes(savedLog())).contains(QStringLiteral("\nApagar dados ao importar: sim\n")));
}

}  // namespace
