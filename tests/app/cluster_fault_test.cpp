// Faults while copying into the three-node cluster, the program run as a user runs it: the node
// written to dies mid-table, another node dies mid-run and comes back, another client writes the
// same table through another node. Whatever happens, every node holds the table whole: as it was
// before the run, or as the run left it.
//
// The copy is held mid-table by a trigger on the destination that sleeps at a chosen row; the
// fault comes once the server says the run's statement sleeps there.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <chrono>
#include <functional>
#include <optional>
#include <thread>

#include "tests/app/ConsoleProcess.h"
#include "tests/support/TestServer.h"

namespace {

using consoletest::ConsoleCall;
using consoletest::ConsoleOutcome;
using consoletest::runConversor;
using testsupport::clusterPort;
using testsupport::Row;
using testsupport::ScratchDatabase;
using testsupport::SqlClient;

std::string address(int node, const std::string& database) {
    return "root@127.0.0.1:" + std::to_string(clusterPort(node)) + "/" + database;
}

// What a node holds, once it has applied everything the cluster committed before.
std::vector<Row> rowsOn(int node, const std::string& database, const std::string& sql) {
    SqlClient client(clusterPort(node), database);
    client.exec("SET SESSION wsrep_sync_wait = 1");
    return client.rows(sql);
}

std::string countOn(int node, const std::string& database) {
    const std::vector<Row> rows = rowsOn(node, database, "SELECT COUNT(*) FROM registros");
    return rows.empty() || !rows[0][0] ? "null" : *rows[0][0];
}

bool eventually(const std::function<bool()>& check) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (std::chrono::steady_clock::now() < deadline) {
        if (check()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

// Whether a statement on the node sleeps in the destination's trigger: the copy is mid-table.
bool copyPausedOn(int node) {
    SqlClient client(clusterPort(node));
    return eventually([&] {
        return client.value("SELECT COUNT(*) FROM information_schema.processlist WHERE state = 'User sleep'") != "0";
    });
}

// A source of `rows` rows, and a destination table holding one row from before the run, whose
// trigger holds the copy for `pause` seconds at source row `pauseAt`.
void createTables(ScratchDatabase& source, ScratchDatabase& destination, int rows, int pauseAt, int pause) {
    source.sql().exec("CREATE TABLE registros (matricula INT, texto VARCHAR(60));"
                      "INSERT INTO registros SELECT seq, REPEAT('x', 50) FROM seq_1_to_" +
                      std::to_string(rows));
    destination.sql().exec(
        "CREATE TABLE registros (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, texto VARCHAR(60)) "
        "ENGINE=InnoDB;"
        "INSERT INTO registros (matricula, texto) VALUES (-1, 'antes');"
        "CREATE TRIGGER pausa BEFORE INSERT ON registros FOR EACH ROW "
        "IF NEW.matricula = " + std::to_string(pauseAt) + " THEN SET @pausa = SLEEP(" + std::to_string(pause) +
        "); END IF;");
}

// A node killed for a test; back in the cluster, synced, when the test ends however it ends.
class NodeOutage {
public:
    explicit NodeOutage(int node) : node_(node) { testsupport::killClusterNode(node); }
    ~NodeOutage() {
        if (!down_) return;
        try {
            testsupport::rejoinClusterNode(node_);
        } catch (const std::exception& failure) {
            ADD_FAILURE() << "node " << node_ << " did not come back: " << failure.what();
        }
    }
    NodeOutage(const NodeOutage&) = delete;
    NodeOutage& operator=(const NodeOutage&) = delete;

    void rejoin() {
        down_ = false;
        testsupport::rejoinClusterNode(node_);
    }

private:
    int node_;
    bool down_ = true;
};

// A node's write-set limit for a test. A node restarted meanwhile has its own value back already.
class NodeWriteSetLimit {
public:
    NodeWriteSetLimit(int node, long long bytes) : node_(node) {
        SqlClient client(clusterPort(node));
        saved_ = client.value("SELECT @@global.wsrep_max_ws_size").value_or("2147483647");
        client.exec("SET GLOBAL wsrep_max_ws_size = " + std::to_string(bytes));
    }
    ~NodeWriteSetLimit() {
        try {
            SqlClient(clusterPort(node_)).exec("SET GLOBAL wsrep_max_ws_size = " + saved_);
        } catch (const std::exception&) {
        }
    }
    NodeWriteSetLimit(const NodeWriteSetLimit&) = delete;
    NodeWriteSetLimit& operator=(const NodeWriteSetLimit&) = delete;

private:
    int node_;
    std::string saved_;
};

QJsonObject readReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

const std::vector<Row> kRowBefore{Row{"-1", "antes"}};

TEST(ClusterFaults, TheNodeWrittenToLostMidTableEndsTheRunAndTheOtherNodesKeepTheTableAsBefore) {
    // Everything is set up through node 2: node 1 is the one that dies.
    ScratchDatabase source{"empsrc", clusterPort(2)};
    ScratchDatabase destination{"empdst", clusterPort(2)};
    createTables(source, destination, 100000, 80000, 300);
    ASSERT_EQ(countOn(1, destination.name()), "1");
    // Small fragments: by the pause, the table's transaction has reached the other nodes in part.
    const NodeWriteSetLimit limit(1, 4 << 20);

    QTemporaryDir folder;
    const QString reportPath = QDir(folder.path()).filePath("r.json");
    std::optional<NodeOutage> outage;
    std::string fragmentsElsewhere = "0";
    ConsoleCall run;
    run.arguments = {"--source",   address(2, source.name()), "--destination", address(1, destination.name()),
                     "--delete",   "--report",                reportPath.toStdString()};
    run.awaited = "Tabela: registros";
    run.whenShown = [&] {
        if (!copyPausedOn(1)) return;
        fragmentsElsewhere =
            SqlClient(clusterPort(2)).value("SELECT COUNT(*) FROM mysql.wsrep_streaming_log").value_or("0");
        outage.emplace(1);
    };
    run.timeoutSeconds = 300;
    const ConsoleOutcome done = runConversor(run);

    ASSERT_TRUE(outage.has_value()) << "the copy never reached its pause\n" << done.out << done.err;
    EXPECT_NE(fragmentsElsewhere, "0") << "no fragment had reached node 2 before node 1 died";
    EXPECT_EQ(done.exitStatus, 1) << done.out << done.err;
    EXPECT_NE(done.err.find("Erro SQL: "), std::string::npos) << done.err;
    const QJsonObject report = readReport(reportPath);
    EXPECT_EQ(report["outcome"].toString(), QStringLiteral("failed"));
    const QJsonArray tables = report["tables"].toArray();
    ASSERT_EQ(tables.size(), 1);
    EXPECT_EQ(tables[0]["outcome"].toString(), QStringLiteral("failed"));

    // The other nodes drop the dead node's unfinished transaction, fragments and all.
    for (int node : {2, 3}) {
        EXPECT_TRUE(eventually([&] {
            return SqlClient(clusterPort(node)).value("SELECT COUNT(*) FROM mysql.wsrep_streaming_log") == "0";
        })) << node;
        EXPECT_EQ(rowsOn(node, destination.name(), "SELECT matricula, texto FROM registros"), kRowBefore) << node;
    }
    outage->rejoin();
    EXPECT_EQ(rowsOn(1, destination.name(), "SELECT matricula, texto FROM registros"), kRowBefore);
}

TEST(ClusterFaults, AnotherNodeLostMidRunTheRunSucceedsAndTheNodeHasTheRowsOnceItRejoins) {
    ScratchDatabase source{"empsrc", clusterPort(1)};
    ScratchDatabase destination{"empdst", clusterPort(1)};
    createTables(source, destination, 100000, 50000, 25);

    // The copy goes on once the others have formed their cluster of two. (A write set on its way
    // while the cluster changes may leave the nodes out of their primary component until the next
    // change: the replication's own limit, which no client can help.)
    std::optional<NodeOutage> outage;
    bool clusterOfTwo = false;
    ConsoleCall run;
    run.arguments = {"--source", address(1, source.name()), "--destination", address(1, destination.name()),
                     "--delete"};
    run.awaited = "Tabela: registros";
    run.whenShown = [&] {
        if (!copyPausedOn(1)) return;
        outage.emplace(3);
        SqlClient node1(clusterPort(1));
        clusterOfTwo = eventually([&] {
            return node1.value("SELECT variable_value FROM information_schema.global_status "
                               "WHERE variable_name = 'wsrep_cluster_size'") == "2";
        });
    };
    run.timeoutSeconds = 300;
    const ConsoleOutcome done = runConversor(run);

    ASSERT_TRUE(outage.has_value()) << "the copy never reached its pause\n" << done.out << done.err;
    EXPECT_TRUE(clusterOfTwo);
    EXPECT_EQ(done.exitStatus, 0) << done.out << done.err;
    EXPECT_NE(done.out.find("Tabela: registros OK!"), std::string::npos) << done.out;
    for (int node : {1, 2}) EXPECT_EQ(countOn(node, destination.name()), "100000") << node;
    outage->rejoin();
    EXPECT_EQ(countOn(3, destination.name()), "100000");
    EXPECT_EQ(rowsOn(3, destination.name(), "SELECT COUNT(*) FROM registros WHERE matricula = -1"),
              (std::vector<Row>{Row{"0"}}));
}

// The run does not retry: a conflict ends it with the error report, as any refused commit does,
// and the operator runs it again.
TEST(ClusterFaults, AnotherClientsConflictingWriteThroughAnotherNodeEndsTheRunAndLeavesTheTableWhole) {
    ScratchDatabase source{"empsrc", clusterPort(1)};
    ScratchDatabase destination{"empdst", clusterPort(1)};
    createTables(source, destination, 2000, 1000, 20);

    QTemporaryDir folder;
    const QString reportPath = QDir(folder.path()).filePath("r.json");
    bool written = false;
    ConsoleCall run;
    run.arguments = {"--source",   address(1, source.name()), "--destination", address(1, destination.name()),
                     "--delete",   "--report",                reportPath.toStdString()};
    run.awaited = "Tabela: registros";
    run.whenShown = [&] {
        if (!copyPausedOn(1)) return;
        // The row the run has deleted, changed through node 2 and committed first.
        SqlClient(clusterPort(2), destination.name()).exec("UPDATE registros SET texto = 'outro' WHERE matricula = -1");
        written = true;
    };
    run.timeoutSeconds = 300;
    const ConsoleOutcome done = runConversor(run);

    ASSERT_TRUE(written) << "the copy never reached its pause\n" << done.out << done.err;
    EXPECT_EQ(done.exitStatus, 1) << done.out << done.err;
    EXPECT_NE(done.err.find("Erro SQL: "), std::string::npos) << done.err;
    EXPECT_EQ(readReport(reportPath)["outcome"].toString(), QStringLiteral("failed"));
    for (int node = 1; node <= 3; ++node)
        EXPECT_EQ(rowsOn(node, destination.name(), "SELECT matricula, texto FROM registros"),
                  (std::vector<Row>{Row{"-1", "outro"}}))
            << node;
}

}  // namespace
