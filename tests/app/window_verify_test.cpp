// The verify from the window, as a DBA asks it of a destination converted earlier: the log's menu
// entry, the verify's lines in the log, its box, the record it leaves, a destination left as it was.

#include <QAction>
#include <QContextMenuEvent>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMenu>
#include <QPlainTextEdit>
#include <map>
#include <optional>

#include "app/RunArchive.h"
#include "tests/app/WindowConversionFixture.h"

namespace {

using testsupport::Row;
using windowtest::fileBytes;
using windowtest::WindowConversion;

class WindowVerify : public WindowConversion {
protected:
    // The log's context menu as the operator opens it: what it lists, and whether the verify's
    // entry can be chosen. choose: clicks the entry, as the operator does, once the menu is open.
    struct LogMenu {
        QStringList standard;  // the text box's own entries, by name
        bool verifyPresent = false;
        bool verifyEnabled = false;
    };
    LogMenu openLogMenu(bool choose = false) {
        QWidget* viewport = window->Memo1->viewport();
        const QPoint at(10, 10);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
        QApplication::sendEvent(viewport, &event);
        LogMenu seen;
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        EXPECT_NE(menu, nullptr) << "no menu opened";
        if (!menu) return seen;
        QAction* verify = nullptr;
        for (QAction* action : menu->actions()) {
            if (action->text() == QStringLiteral("Conferir com a origem"))
                verify = action;
            else if (!action->isSeparator())
                seen.standard << action->objectName();
        }
        seen.verifyPresent = verify != nullptr;
        seen.verifyEnabled = verify && verify->isEnabled();
        if (choose && verify) QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(verify).center());
        if (QApplication::activePopupWidget() == menu) menu->close();
        return seen;
    }

    // Chooses the verify from the log's menu and waits for its end.
    void verifyFromTheMenu() {
        ASSERT_TRUE(openLogMenu(true).verifyEnabled);
        ASSERT_TRUE(window->runInProgress());
        waitForRunEnd();
    }

    // The destination earlier converted in full (a window of its own, which closes after its run),
    // and the program opened again as the DBA does days later.
    void convertedEarlier() {
        connectPanels();
        QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
        pressConvert();
        ASSERT_EQ(boxes.boxes.size(), 1u);
        ASSERT_EQ(boxes.boxes[0].text, QStringLiteral("Fim da conversão! Obrigado por usar o Velmora!"));
        boxes.boxes.clear();
        window = std::make_unique<app::TfmMain>();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    std::map<std::string, std::vector<Row>> destinationContents() {
        std::map<std::string, std::vector<Row>> contents;
        for (const char* table : {"funcionarios", "pontos"})
            contents[table] = destinationRows(std::string("SELECT * FROM ") + table + " ORDER BY idponto");
        return contents;
    }

    // The newest pair in the data folder: the last run's or verify's.
    static QString newest(const char* pattern) {
        const QDir folder(app::runArchiveFolder());
        const QStringList files = folder.entryList({QString::fromLatin1(pattern)}, QDir::Files, QDir::Name);
        EXPECT_FALSE(files.isEmpty());
        return folder.filePath(files.value(files.size() - 1));
    }
};

// The entry sits under the text box's own entries, and is there to choose only with both panels
// connected and no run going.
TEST_F(WindowVerify, TheMenuEntryWaitsForBothPanelsAndForNoRun) {
    const LogMenu before = openLogMenu();
    EXPECT_TRUE(before.verifyPresent);
    EXPECT_FALSE(before.verifyEnabled);
    EXPECT_TRUE(before.standard.contains(QStringLiteral("edit-copy"))) << before.standard.join(' ').toStdString();
    EXPECT_TRUE(before.standard.contains(QStringLiteral("select-all"))) << before.standard.join(' ').toStdString();

    typeInto(window->Edit6, QString::number(testsupport::serverPort()));
    pressConnect(window->Button1);
    EXPECT_FALSE(openLogMenu().verifyEnabled);  // the source only
    connectPanels();
    EXPECT_TRUE(openLogMenu().verifyEnabled);

    std::optional<LogMenu> duringRun;
    duringTheRun([&] { duringRun = openLogMenu(); });
    pressConvert();
    ASSERT_TRUE(duringRun);
    EXPECT_TRUE(duringRun->verifyPresent);
    EXPECT_FALSE(duringRun->verifyEnabled);
}

// A verify of a destination that agrees, then of one with a row changed since: each says so in the
// log and in its box, keeps the window for what comes next, leaves its record ending with its lines,
// and writes nothing.
TEST_F(WindowVerify, AVerifyTellsWhatItFoundKeepsTheWindowAndItsRecordAndWritesNothing) {
    destination.sql().exec("ALTER TABLE funcionarios ADD UNIQUE KEY (matricula)");
    convertedEarlier();
    connectPanels();

    verifyFromTheMenu();
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Information);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Conferência: 2 tabelas conferem com a origem."));

    destination.sql().exec("UPDATE funcionarios SET nome = 'Joana' WHERE matricula = 20");
    const auto before = destinationContents();
    const qsizetype firstLine = window->logLines().size();
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);  // a verify deletes nothing even so
    verifyFromTheMenu();
    EXPECT_EQ(destinationContents(), before);

    const QString summary = QStringLiteral("Conferência: 1 de 2 tabelas diferem da origem.");
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[1].kind, app::BoxKind::Information);
    EXPECT_EQ(boxes.boxes[1].text, summary);
    // The window stays as after a failed run: usable, nothing held, not closing.
    window->letPendingEventsRun();
    EXPECT_TRUE(window->isVisible());
    EXPECT_FALSE(app::programClosing());
    EXPECT_TRUE(window->btConverter->isEnabled());
    EXPECT_EQ(enabledControls().size(), runControls().size());

    const QStringList verifyLines{
        QStringLiteral("Tabela: funcionarios - DIFERE: 0 faltando, 0 a mais, 1 diferentes"),
        QStringLiteral("  diferente: matricula=20: nome esperado 'João', no destino 'Joana'"),
        QStringLiteral("Tabela: pontos - CONFERE (3 registros)"),
        summary,
    };
    const QStringList log = window->logLines().mid(firstLine);
    ASSERT_EQ(log.size(), 3 + verifyLines.size() + 1) << log.join('\n').toStdString();
    EXPECT_EQ(log.mid(0, 3), (QStringList{QString(), QStringLiteral("Iniciando conferência"), QString()}));
    EXPECT_EQ(log.mid(3, verifyLines.size()), verifyLines);
    const QString savedLog = newest("*.log");
    EXPECT_EQ(log.last(), QStringLiteral("Registro salvo em ") + savedLog);
    const QString saved = QString::fromUtf8(fileBytes(savedLog));
    EXPECT_TRUE(saved.endsWith(QLatin1Char('\n') + verifyLines.join('\n') + QLatin1Char('\n'))) << saved.toStdString();
    EXPECT_TRUE(saved.contains(QStringLiteral("\nApagar dados ao importar: não\n")));
    EXPECT_TRUE(saved.contains(QStringLiteral("\nResultado: concluída\n")));

    const QJsonObject report = QJsonDocument::fromJson(fileBytes(newest("*.json"))).object();
    EXPECT_EQ(report["outcome"].toString(), "succeeded");
    const QJsonObject verify = report["verify"].toObject();
    EXPECT_FALSE(verify["agrees"].toBool(true));
    const QJsonArray tables = verify["tables"].toArray();
    ASSERT_EQ(tables.size(), 2);
    EXPECT_EQ(tables[0]["name"].toString(), "funcionarios");
    EXPECT_EQ(tables[0]["verdict"].toString(), "differs");
    EXPECT_EQ(tables[0]["different"].toInt(), 1);
    EXPECT_EQ(tables[1]["verdict"].toString(), "agrees");
}

// Closing the window during a verify asks whether to stop it, as during a run; "Sim" stops it and
// the window goes.
TEST_F(WindowVerify, ClosingDuringAVerifyAsksToStopItAndCloses) {
    connectPanels();
    boxes.answer = true;
    duringTheRun([&] { window->close(); });
    verifyFromTheMenu();
    ASSERT_FALSE(boxes.boxes.empty());
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Question);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Interromper a conferência?"));
    window->letPendingEventsRun();
    EXPECT_FALSE(window->isVisible());
    EXPECT_EQ(destinationRows("SELECT matricula, nome FROM funcionarios"), (std::vector<Row>{Row{"99", "antigo"}}));
}

}  // namespace
