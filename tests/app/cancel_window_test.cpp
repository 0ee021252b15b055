// Stopping a run from the window: closing it mid-table asks whether to stop. "Sim" stops the run
// (the InnoDB table as before it, the log's last line saying so, the run's record kept) and closes
// the window; "Não" lets the run go on to its end.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <optional>

#include "app/RunArchive.h"
#include "tests/app/HeldTable.h"
#include "tests/app/WindowTesting.h"
#include "tests/support/TestServer.h"

using windowtest::WindowTest;

namespace {

using testsupport::Row;

class CancelWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        source.sql().exec(R"(
            CREATE TABLE funcionarios (matricula INT, nome VARCHAR(30));
            INSERT INTO funcionarios VALUES (10, 'Zoë'), (20, 'João'), (30, 'Ana');)");
        destination.sql().exec(R"(
            CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(30))
                ENGINE=InnoDB;
            INSERT INTO funcionarios (matricula, nome) VALUES (99, 'antigo');)");
        held.emplace(destination, "funcionarios");
    }

    void connectPanels() { WindowTest::connectPanels(testsupport::serverPort(), source.name(), destination.name()); }

    // Presses Converter! with the delete option, and once the run waits mid-table closes the window
    // as the operator does; `answer`: the operator's answer to the question.
    void closeMidTable(bool answer) {
        connectPanels();
        QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
        boxes.answer = answer;
        QTest::mouseClick(window->btConverter, Qt::LeftButton);
        ASSERT_TRUE(window->runInProgress());
        // The window keeps its event loop meanwhile: a timer of its own looks at the server.
        bool waited = false;
        auto* poll = new QTimer(window.get());
        QObject::connect(poll, &QTimer::timeout, window.get(), [&] {
            if (waited || !held->runWaits()) return;
            waited = true;
            poll->stop();
            reportWhileWaiting = keptReport();
            closedAtOnce = window->close();
            if (!answer) held->release();
        });
        poll->start(20);
        waitForRunEnd();
        ASSERT_TRUE(waited);
    }

    std::vector<Row> destinationRows() {
        return destination.sql().rows("SELECT matricula, nome FROM funcionarios ORDER BY idponto");
    }

    QJsonObject keptReport() {
        const QString folder = app::runArchiveFolder();
        const QStringList reports = QDir(folder).entryList({QStringLiteral("*.json")}, QDir::Files);
        EXPECT_EQ(reports.size(), 1) << reports.join(' ').toStdString();
        QFile file(QDir(folder).filePath(reports.value(0)));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    std::optional<canceltest::HeldTable> held;
    bool closedAtOnce = true;
    QJsonObject reportWhileWaiting;  // the data folder's report while the run waited mid-table
};

TEST_F(CancelWindow, ClosingMidTableAndAnsweringYesStopsTheRunAndCloses) {
    closeMidTable(true);

    EXPECT_FALSE(closedAtOnce);  // the window waited for the run to stop
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Question);
    EXPECT_EQ(boxes.boxes[0].caption, QStringLiteral("Conversor Paradox/Mysql"));
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Interromper a conversão?"));
    // The table's delete and first rows were rolled back.
    EXPECT_EQ(destinationRows(), (std::vector<Row>{Row{"99", "antigo"}}));
    const QStringList log = window->logLines();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.mid(log.size() - 3, 2), (QStringList{"Tabela: funcionarios", "Conversão interrompida."}));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Registro salvo em "))) << log.last().toStdString();
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());

    const QJsonObject report = keptReport();
    EXPECT_EQ(report["outcome"].toString(), QStringLiteral("interrupted"));
    EXPECT_EQ(report["failure"].toString(), QStringLiteral("Conversão interrompida."));
    const QJsonArray tables = report["tables"].toArray();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]["name"].toString(), QStringLiteral("funcionarios"));
    EXPECT_EQ(tables[0]["outcome"].toString(), QStringLiteral("interrupted"));
}

TEST_F(CancelWindow, ClosingMidTableAndAnsweringNoLetsTheRunFinish) {
    closeMidTable(false);

    EXPECT_FALSE(closedAtOnce);
    ASSERT_EQ(boxes.boxes.size(), 2u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Question);
    EXPECT_EQ(boxes.boxes[1].kind, app::BoxKind::Information);
    EXPECT_EQ(boxes.boxes[1].text, QStringLiteral("Fim da conversão! Obrigado por usar o Velmora!"));
    EXPECT_EQ(destinationRows(), (std::vector<Row>{Row{"10", "Zoë"}, Row{"20", "João"}, Row{"30", "Ana"}}));
    EXPECT_TRUE(window->logLines().contains(QStringLiteral("Tabela: funcionarios OK!")));
    EXPECT_EQ(keptReport()["outcome"].toString(), QStringLiteral("succeeded"));
    // Until then the run's record said it was running: a killed program leaves that.
    EXPECT_EQ(reportWhileWaiting["outcome"].toString(), QStringLiteral("running"));
    EXPECT_TRUE(reportWhileWaiting["finished"].isNull());
    EXPECT_EQ(reportWhileWaiting["tables"].toArray().size(), 0);
    // The completion closes the window as always.
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());
}

// A port on 127.0.0.1 that takes connections and never says a word, until it is told to drop them.
class SilentListener {
public:
    SilentListener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_, 8) != 0 || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("cannot listen on 127.0.0.1");
        port_ = ntohs(address.sin_port);
    }
    ~SilentListener() { ::close(fd_); }
    int port() const { return port_; }
    // Takes the waiting connection and closes it: the login then fails at once.
    void dropWaiting() {
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client >= 0) ::close(client);
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

using CancelConnect = WindowTest;

// The panel's login waits for a server that never answers: the window keeps its event loop (a
// timer of its own keeps firing), the button waits disabled, and the end updates the panel as always.
TEST_F(CancelConnect, WindowKeepsItsEventsWhileALoginWaits) {
    SilentListener silent;
    typeInto(window->Edit2, QStringLiteral("127.0.0.1"));
    typeInto(window->Edit6, QString::number(silent.port()));
    int ticks = 0;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
    timer.start(10);
    QSignalSpy ended(window.get(), &app::TfmMain::connectEnded);

    QTest::mouseClick(window->Button1, Qt::LeftButton);
    ASSERT_TRUE(window->connectInProgress());
    EXPECT_FALSE(window->Button1->isEnabled());
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticks >= 10; }, 10000));
    EXPECT_TRUE(window->connectInProgress());  // still waiting for the server
    EXPECT_TRUE(ended.isEmpty());
    EXPECT_TRUE(boxes.boxes.empty());

    silent.dropWaiting();
    ASSERT_TRUE(ended.wait(kWorkerEnds));
    EXPECT_TRUE(window->Button1->isEnabled());
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].kind, app::BoxKind::Plain);
    EXPECT_TRUE(boxes.boxes[0].text.startsWith(QStringLiteral("Não foi possível conectar no servidor MySQL")))
        << boxes.boxes[0].text.toStdString();
    EXPECT_FALSE(window->objects().ConexaoVelmora.connected());
    EXPECT_EQ(window->ComboBox1->count(), 0);
}

}  // namespace
