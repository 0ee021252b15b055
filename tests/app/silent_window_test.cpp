// Stopping a window's run while the network is silent (a loopback proxy in front of the server
// that stops forwarding, both sockets kept open): "Sim" to "Interromper a conversão?" ends the run
// whatever the links do, the log's last lines say so, and the window closes.

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimer>
#include <chrono>
#include <optional>
#include <thread>

#include "app/RunArchive.h"
#include "tests/app/HeldTable.h"
#include "tests/app/WindowTesting.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TestServer.h"

using windowtest::WindowTest;

namespace {

using namespace std::chrono_literals;
using testsupport::Row;

class SilentWindow : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        source.sql().exec("CREATE TABLE funcionarios (matricula INT, nome VARCHAR(200)); "
                          "INSERT INTO funcionarios SELECT seq, repeat('x', 200) FROM seq_1_to_50000");
        destination.sql().exec(
            "CREATE TABLE funcionarios (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(200)) "
            "ENGINE=InnoDB; INSERT INTO funcionarios (matricula, nome) VALUES (99, 'antigo')");
        held.emplace(destination, "funcionarios");
    }

    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    std::optional<canceltest::HeldTable> held;
    std::optional<testsupport::LoopbackProxy> proxy{std::in_place};
};

TEST_F(SilentWindow, AnsweringYesDuringTheSilenceStopsTheRunAndCloses) {
    connectPanels(proxy->port(), source.name(), destination.name());
    QTest::mouseClick(window->CheckBox1, Qt::LeftButton);
    boxes.answer = true;
    QTest::mouseClick(window->btConverter, Qt::LeftButton);
    ASSERT_TRUE(window->runInProgress());
    // Mid-table the run waits for the holder; the network goes silent, the holder lets go, and the
    // operator closes the window.
    bool waited = false;
    auto* poll = new QTimer(window.get());
    QObject::connect(poll, &QTimer::timeout, window.get(), [&] {
        if (waited || !held->runWaits()) return;
        waited = true;
        poll->stop();
        proxy->goSilent();
        held->release();
        window->close();
    });
    poll->start(20);
    waitForRunEnd();
    ASSERT_TRUE(waited);

    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Interromper a conversão?"));
    const QStringList log = window->logLines();
    ASSERT_GE(log.size(), 3);
    EXPECT_EQ(log.mid(log.size() - 3, 2), (QStringList{"Tabela: funcionarios", "Conversão interrompida."}));
    QTest::qWait(50);
    EXPECT_FALSE(window->isVisible());
    const QStringList reports = QDir(app::runArchiveFolder()).entryList({QStringLiteral("*.json")}, QDir::Files);
    ASSERT_EQ(reports.size(), 1);
    QFile file(QDir(app::runArchiveFolder()).filePath(reports[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object()["outcome"].toString(), QStringLiteral("interrupted"));

    // Once the proxy's sockets close, the server takes the run's transaction back.
    window.reset();
    proxy.reset();
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (destination.sql().value("SELECT COUNT(*) FROM information_schema.processlist WHERE db = '" +
                                   destination.name() + "' AND id <> connection_id()") != std::optional<std::string>("0") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_EQ(destination.sql().rows("SELECT matricula, nome FROM funcionarios ORDER BY idponto"),
              (std::vector<Row>{Row{"99", "antigo"}}));
}

}  // namespace
