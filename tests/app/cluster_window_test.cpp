// The window's run into a cluster node, as an operator does it: the log says which table the
// cluster does not spread, right after its "OK!", and the rest is on every node.

#include <gtest/gtest.h>

#include <QtTest>

#include "tests/app/WindowTesting.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::clusterPort;
using testsupport::Row;
using testsupport::ScratchDatabase;
using testsupport::SqlClient;

using ClusterWindow = windowtest::WindowTest;

// The same check as the console's, made through the window: both panels point at node 1 with the
// two scratch databases. The click starts the run, and waitForRunEnd returns once it is over.
TEST_F(ClusterWindow, TheLogNamesTheTableTheClusterDoesNotSpreadAndTheRestIsOnEveryNode) {
    ScratchDatabase source{"empsrc", clusterPort(1)};
    ScratchDatabase destination{"empdst", clusterPort(1)};
    source.sql().exec(R"(
        CREATE TABLE avisos (id INT, texto VARCHAR(20));
        INSERT INTO avisos VALUES (1, 'a'), (2, 'b');
        CREATE TABLE funcionarios (matricula INT, nome VARCHAR(20));
        INSERT INTO funcionarios VALUES (1, 'Ana'), (2, 'Bia'), (3, 'Caio');)");
    destination.sql().exec("CREATE TABLE avisos (id INT, texto VARCHAR(20)) ENGINE=MyISAM;"
                           "CREATE TABLE funcionarios (matricula INT, nome VARCHAR(20)) ENGINE=InnoDB;");

    connectPanels(clusterPort(1), source.name(), destination.name());
    QTest::mouseClick(window->btConverter, Qt::LeftButton);
    waitForRunEnd();

    // Exactly one message box is shown, the closing one, so no error box came up.
    ASSERT_EQ(boxes.boxes.size(), 1u);
    EXPECT_EQ(boxes.boxes[0].text, QStringLiteral("Fim da conversão! Obrigado por usar o Velmora!"));
    const QStringList log = window->logLines();
    // indexOf gives -1 when the line is absent, which ASSERT_GE catches before the warning is read
    // from the next line.
    const qsizetype ok = log.indexOf(QStringLiteral("Tabela: avisos OK!"));
    ASSERT_GE(ok, 0) << log.join('\n').toStdString();
    // Guards the read of the line after "OK!" against running past the log's end.
    ASSERT_LT(ok + 1, log.size());
    EXPECT_EQ(log[ok + 1],
              QStringLiteral("Tabela avisos (MyISAM) não é replicada pelo cluster: os registros ficam só em node1"));
    EXPECT_TRUE(log.contains(QStringLiteral("Tabela: funcionarios OK!"))) << log.join('\n').toStdString();

    // Each node reads after catching up: funcionarios has its 3 rows everywhere, and the MyISAM
    // table's 2 rows are on node 1 only.
    for (int node = 1; node <= 3; ++node) {
        SqlClient client(clusterPort(node), destination.name());
        client.exec("SET SESSION wsrep_sync_wait = 1");
        EXPECT_EQ(client.rows("SELECT COUNT(*) FROM funcionarios"), (std::vector<Row>{Row{"3"}})) << node;
        EXPECT_EQ(client.rows("SELECT COUNT(*) FROM avisos"), (std::vector<Row>{Row{node == 1 ? "2" : "0"}}))
            << node;
    }
}

}  // namespace
