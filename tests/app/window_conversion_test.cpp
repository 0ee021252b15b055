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

#include "tests/app/WindowConversionFixture.h"

using windowtest::WindowConversion;

namespace {

using testsupport::Row;
using windowtest::fileBytes;
using windowtest::kTitle;


TEST_F(WindowConversion, ConvertsFromTheWindowAndCloses) {
    tablesAtOnce(1);  // the status line of one table at a time
    connectPanels();
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
    ASSERT_TRUE(window->CheckBox1->isChecked());
    pressConvert();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Informação"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Fim da conversão! Obrigado por usar o Velmora!"));
    EXPECT_EQ(boxes.boxes[0].detail, QStringLiteral("Tabelas copiadas: 2\nRegistros recusados: 0\n"
                                                    "Valores ajustados pelo servidor: 0\n"
                                                    "Tabelas não encontradas na origem: 0\nRegistro salvo em ") +
                                         savedLog());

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

// The window closes after the end box, and the log with it: the box keeps the design's text and
// carries what the run came to, refused rows, values the server adjusted and the tables the source
// lacks included, and where the record went.
TEST_F(WindowConversion, TheEndBoxCarriesTheRunsSummary) {
    source.sql().exec(
        "ALTER TABLE funcionarios MODIFY nome VARCHAR(60);"
        "INSERT INTO funcionarios VALUES (10, 'Zoë de novo'), (30, 'um nome longo demais para a coluna')");
    destination.sql().exec(
        "ALTER TABLE funcionarios ADD UNIQUE KEY (matricula);"
        "CREATE TABLE visitantes (a INT); CREATE TABLE crachas (a INT)");
    connectPanels();
    pressConvert();

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Fim da conversão! Obrigado por usar o Velmora!"));
    EXPECT_EQ(boxes.boxes[0].detail, QStringLiteral("Tabelas copiadas: 2\nRegistros recusados: 1\n"
                                                    "Valores ajustados pelo servidor: 1\n"
                                                    "Tabelas não encontradas na origem: 2 (crachas, visitantes)\n"
                                                    "Registro salvo em ") +
                                         savedLog());
    EXPECT_EQ(window->logLines().last(), QStringLiteral("Registro salvo em ") + savedLog());
}

TEST_F(WindowConversion, AltCStartsTheRunFromAnywhere) {
    connectPanels();
    window->Edit1->setFocus();
    QTest::keyClick(window->Edit1, Qt::Key_C, Qt::AltModifier);
    // The shortcut presses the button the way a click does, a moment later.
    QTRY_COMPARE_WITH_TIMEOUT(boxes.boxes.size(), std::size_t{1}, 60000);  // a bound for a slow machine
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
    tablesAtOnce(1);  // the status line of one table at a time
    // Emptying "funcionarios" waits for the test: its one old row's trigger waits for a held gate,
    // let go once the line has counted a second of the delete. How long the other steps take, and
    // so whether their texts show, is the machine's.
    canceltest::HeldTable held(destination, "funcionarios", "DELETE");
    connectPanels();
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
    static const QRegularExpression deleting(QStringLiteral(
        "^Tabela 1 de 2 - Apagando registros: funcionarios\\.\\.\\.(?: ([0-9]+) s)?(?: - Destino: .+)?$"));
    QStringList seen;
    bool secondsSeen = false;
    auto* watch = new QTimer(window.get());
    QObject::connect(watch, &QTimer::timeout, window.get(), [this, &seen, &secondsSeen, &held] {
        const QString text = window->lbstatus->text();
        if (window->runInProgress() && (seen.isEmpty() || seen.last() != text)) seen << text;
        const QRegularExpressionMatch step = deleting.match(text);
        if (!secondsSeen && step.hasMatch() && step.captured(1).toInt() >= 1) {
            secondsSeen = true;
            held.release();
        }
    });
    watch->start(5);
    // A line that never counts the delete's seconds fails the test rather than holding it for ever.
    auto* bound = new QTimer(window.get());
    bound->setSingleShot(true);
    QObject::connect(bound, &QTimer::timeout, window.get(), [&held] { held.release(); });
    bound->start(120000);
    pressConvert();
    watch->stop();
    bound->stop();

    EXPECT_TRUE(secondsSeen) << seen.join(" | ").toStdString();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information) << boxes.boxes[0].text.toStdString();
    // The table's place, maybe its opening; then the step's text, its seconds rising; then the
    // line counts rows again (the line's empty text may come back between them).
    seen.removeAll(QString());
    static const QRegularExpression before(
        QStringLiteral("^Tabela 1 de 2(?: - Lendo registros: funcionarios\\.\\.\\.(?: [0-9]+ s)?)?$"));
    static const QRegularExpression counting(QStringLiteral(
        "^Tabela [12] de 2(?: - Registro: [0-9]+/[0-9]+| - Lendo registros: pontos\\.\\.\\.(?: [0-9]+ s)?|"
        " - Conferindo chaves estrangeiras\\.\\.\\.(?: [0-9]+ s)?)?$"));
    qsizetype at = 0;
    while (at < seen.size() && before.match(seen[at]).hasMatch()) ++at;
    int seconds = -1;
    for (; at < seen.size() && deleting.match(seen[at]).hasMatch(); ++at) {
        const int shown = deleting.match(seen[at]).captured(1).toInt();
        EXPECT_GE(shown, seconds) << seen.join(" | ").toStdString();
        seconds = shown;
    }
    EXPECT_GE(seconds, 1) << seen.join(" | ").toStdString();
    for (; at < seen.size(); ++at) EXPECT_TRUE(counting.match(seen[at]).hasMatch()) << seen[at].toStdString();
    EXPECT_EQ(window->lbstatus->text(), QStringLiteral("Tabela 2 de 2 - Registro: 3/3"));
    EXPECT_EQ(destinationRows("SELECT matricula FROM funcionarios ORDER BY idponto"), (std::vector<Row>{Row{"10"}, Row{"20"}}));
}

// Several tables at once: the status line shows the tables in work and the whole.
TEST_F(WindowConversion, StatusLineShowsTheTablesInWorkOnSeveralLanes) {
    tablesAtOnce(2);
    // Emptying "funcionarios" waits for the test, let go once the line shows it among the tables in work.
    canceltest::HeldTable held(destination, "funcionarios", "DELETE");
    connectPanels();
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
    QStringList seen;
    bool deleteSeen = false;
    auto* watch = new QTimer(window.get());
    QObject::connect(watch, &QTimer::timeout, window.get(), [this, &seen, &deleteSeen, &held] {
        const QString text = window->lbstatus->text();
        if (window->runInProgress() && (seen.isEmpty() || seen.last() != text)) seen << text;
        if (!deleteSeen && text.startsWith(QStringLiteral("Em andamento: Apagando registros: funcionarios - ")) &&
            text.endsWith(QStringLiteral(" de 2 tabelas prontas"))) {
            deleteSeen = true;
            held.release();
        }
    });
    watch->start(5);
    auto* bound = new QTimer(window.get());
    bound->setSingleShot(true);
    QObject::connect(bound, &QTimer::timeout, window.get(), [&held] { held.release(); });
    bound->start(120000);
    pressConvert();
    watch->stop();
    bound->stop();

    EXPECT_TRUE(deleteSeen) << seen.join(" | ").toStdString();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information) << boxes.boxes[0].text.toStdString();
    EXPECT_EQ(window->lbstatus->text(), QStringLiteral("Em andamento: nenhuma tabela - 2 de 2 tabelas prontas"));
    EXPECT_EQ(window->logLines().mid(3, 4),
              (QStringList{"Iniciando importação", "", "Tabela: funcionarios OK!", "Tabela: pontos OK!"}));
    EXPECT_EQ(destinationRows("SELECT matricula FROM funcionarios ORDER BY idponto"),
              (std::vector<Row>{Row{"10"}, Row{"20"}}));
}

// Another client holds the gatehouse's table: the status line tells what the server says of the
// run's waiting statement, and the counter shows alone once the wait is over.
TEST_F(WindowConversion, StatusLineTellsWhatTheServerSaysOfAStatementThatWaits) {
    tablesAtOnce(1);  // the status line of one table at a time
    testsupport::SqlClient holder(destination.port(), destination.name());
    holder.exec("LOCK TABLES funcionarios WRITE");
    connectPanels();
    QString told;
    QElapsedTimer since;
    since.start();
    auto* watch = new QTimer(window.get());
    QObject::connect(watch, &QTimer::timeout, window.get(), [this, &told, &holder, &since] {
        const QString text = window->lbstatus->text();
        if (!told.isEmpty() || (!text.contains(QStringLiteral("Destino: ")) && since.elapsed() < 60000)) return;
        told = text.isEmpty() ? QStringLiteral("(nothing after 60 s)") : text;
        holder.exec("UNLOCK TABLES");
    });
    watch->start(20);
    pressConvert();
    watch->stop();

    // In the operator's language on the window; in the server's own words in the record.
    EXPECT_TRUE(told.contains(QStringLiteral("Destino: Aguardando o bloqueio de metadados da tabela (")))
        << told.toStdString();
    const QString record = QString::fromUtf8(fileBytes(savedLog()));
    static const QRegularExpression kept(QStringLiteral(
        R"(\nEsperas do servidor:\nTabela 1 de 2 - Destino: Waiting for table metadata lock \([0-9]+ s\)\n)"));
    EXPECT_TRUE(kept.match(record).hasMatch()) << record.toStdString();
    EXPECT_FALSE(record.contains(QStringLiteral("Aguardando"))) << record.toStdString();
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
    tablesAtOnce(1);  // the status line of one table at a time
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
