// Copies into a three-node Galera cluster (the "cluster" fixture), the program run as a user runs
// it: the run says which tables the cluster does not spread, and a table past the cluster's
// write-set limit still commits, on every node. The source databases live on the cluster too.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <algorithm>
#include <map>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "tests/app/ConsoleProcess.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using consoletest::ConsoleCall;
using consoletest::ConsoleOutcome;
using consoletest::linesOf;
using consoletest::runConversor;
using testsupport::clusterPort;
using testsupport::ScratchDatabase;
using testsupport::SqlClient;

std::string address(const ScratchDatabase& database) {
    return "root@127.0.0.1:" + std::to_string(database.port()) + "/" + database.name();
}

// What node `node` holds of a table, once it has applied everything the cluster committed before.
std::string countOn(int node, const std::string& database, const std::string& table) {
    // With wsrep_sync_wait = 1, the session's reads wait until this node has applied every write
    // set the cluster committed before them. Without it, a node still applying the run's
    // transaction could count short and fail a check that would pass a moment later.
    SqlClient client(clusterPort(node), database);
    client.exec("SET SESSION wsrep_sync_wait = 1");
    // "null" stands for a query that gave no value, so the comparison fails with a readable text.
    return client.value("SELECT COUNT(*) FROM `" + table + "`").value_or("null");
}

// An unopened report, such as one the run never wrote, gives an empty object, as does text that is
// not a JSON object. Lookups on it then give undefined values, and the checks fail instead of the
// test crashing.
QJsonObject readReport(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

// One engine the cluster does not replicate per instance of the test.
struct EngineCase {
    const char* engine;
};

// Lets gtest name a failing instance by its engine instead of dumping bytes.
void PrintTo(const EngineCase& c, std::ostream* out) { *out << c.engine; }

class ClusterEngines : public ::testing::TestWithParam<EngineCase> {};

// Only avisos is made in the engine under test; funcionarios is InnoDB. The warning must therefore
// name avisos, and nothing may be said of funcionarios.
TEST_P(ClusterEngines, ATableTheClusterDoesNotSpreadIsNamedInTheLogThePlanAndTheReport) {
    const std::string engine = GetParam().engine;
    ScratchDatabase source{"empsrc", clusterPort(1)};
    ScratchDatabase destination{"empdst", clusterPort(1)};
    source.sql().exec(R"(
        CREATE TABLE avisos (id INT, texto VARCHAR(20));
        INSERT INTO avisos VALUES (1, 'a'), (2, 'b'), (3, 'c');
        CREATE TABLE funcionarios (matricula INT, nome VARCHAR(20));
        INSERT INTO funcionarios VALUES (1, 'Ana'), (2, 'Bia');)");
    destination.sql().exec("CREATE TABLE avisos (id INT, texto VARCHAR(20)) ENGINE=" + engine + ";"
                           "CREATE TABLE funcionarios (matricula INT, nome VARCHAR(20)) ENGINE=InnoDB;");
    // The same text is expected in two places: after "Aviso: " in the plan, and alone on the log
    // line that follows the table's "OK!".
    const std::string warning =
        "Tabela avisos (" + engine + ") não é replicada pelo cluster: os registros ficam só em node1";

    // The plan warns before anything is written.
    ConsoleCall plan;
    // A --plan run connects and describes the destination but copies nothing. It must name the
    // cluster exactly once and warn about avisos exactly once, and no line may mention
    // funcionarios.
    plan.arguments = {"--source", address(source), "--destination", address(destination), "--plan"};
    const ConsoleOutcome planned = runConversor(plan);
    ASSERT_EQ(planned.exitStatus, 0) << planned.err;
    const std::vector<std::string> planLines = linesOf(planned.out);
    EXPECT_EQ(std::count(planLines.begin(), planLines.end(),
                         std::string("Destino: nó node1 de um cluster Galera de 3 nós (Primary, Synced)")),
              1)
        << planned.out;
    EXPECT_EQ(std::count(planLines.begin(), planLines.end(), "Aviso: " + warning), 1) << planned.out;
    EXPECT_EQ(std::count_if(planLines.begin(), planLines.end(),
                            [](const std::string& line) { return line.find("funcionarios (") != std::string::npos; }),
              0)
        << planned.out;
    // The plan wrote nothing: avisos is still empty on node 1.
    EXPECT_EQ(countOn(1, destination.name(), "avisos"), "0");

    QTemporaryDir folder;
    const QString reportPath = QDir(folder.path()).filePath("r.json");
    ConsoleCall run;
    run.arguments = {"--source", address(source), "--destination", address(destination), "--report",
                     reportPath.toStdString()};
    const ConsoleOutcome done = runConversor(run);
    ASSERT_EQ(done.exitStatus, 0) << done.err;
    const std::vector<std::string> lines = linesOf(done.out);
    // The log must place the warning directly after the table's "OK!" line. The check on ok + 1
    // keeps the dereference within the lines when "OK!" is the last one.
    const auto ok = std::find(lines.begin(), lines.end(), "Tabela: avisos OK!");
    ASSERT_NE(ok, lines.end()) << done.out;
    ASSERT_NE(ok + 1, lines.end());
    EXPECT_EQ(*(ok + 1), warning);
    // Only one line holds "replicada": avisos is warned about once, and funcionarios not at all.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.find("replicada") != std::string::npos; }),
              1)
        << done.out;

    // Where the rows are: the table of the engine the cluster skips on node 1 only, the other on all.
    EXPECT_EQ(countOn(1, destination.name(), "avisos"), "3");
    // Nodes 2 and 3 answer the count but hold none of the three rows written on node 1.
    EXPECT_EQ(countOn(2, destination.name(), "avisos"), "0");
    EXPECT_EQ(countOn(3, destination.name(), "avisos"), "0");
    // The InnoDB table, in contrast, has both rows on every node.
    for (int node = 1; node <= 3; ++node) EXPECT_EQ(countOn(node, destination.name(), "funcionarios"), "2") << node;

    const QJsonObject report = readReport(reportPath);
    // The report describes the destination node: its name, the size of its cluster and its status.
    const QJsonObject cluster = report["destination_cluster"].toObject();
    EXPECT_EQ(cluster["node"].toString(), QStringLiteral("node1"));
    EXPECT_EQ(cluster["size"].toInteger(), 3);
    EXPECT_EQ(cluster["status"].toString(), QStringLiteral("Primary"));
    // Tables are keyed by name, so the array's order does not matter. A missing name yields an
    // empty object, and its checks fail rather than crash.
    std::map<QString, QJsonObject> tables;
    for (const QJsonValue& table : report["tables"].toArray()) tables[table["name"].toString()] = table.toObject();
    EXPECT_EQ(tables["avisos"]["replicated"], QJsonValue(false));
    EXPECT_EQ(tables["avisos"]["outcome"].toString(), QStringLiteral("copied"));
    EXPECT_EQ(tables["funcionarios"]["replicated"], QJsonValue(true));
}

// The name generator gives each instance its engine's name, for example
// Engines/ClusterEngines.…/MyISAM.
INSTANTIATE_TEST_SUITE_P(Engines, ClusterEngines, ::testing::Values(EngineCase{"MyISAM"}, EngineCase{"Aria"}),
                         [](const auto& info) { return std::string(info.param.engine); });

// wsrep_max_ws_size of node 1 set for a test, its own value back afterwards.
class WriteSetLimit {
public:
    // Keeps one connection to node 1 for the test's whole life. It saves the global limit, falling
    // back to "2147483647" when no value is read, and the destructor sets the saved text back
    // through the same connection.
    explicit WriteSetLimit(long long bytes) : client_(clusterPort(1)) {
        saved_ = client_.value("SELECT @@global.wsrep_max_ws_size").value_or("2147483647");
        client_.exec("SET GLOBAL wsrep_max_ws_size = " + std::to_string(bytes));
    }
    ~WriteSetLimit() { client_.exec("SET GLOBAL wsrep_max_ws_size = " + saved_); }

private:
    SqlClient client_;
    std::string saved_;
};

// With 300000 rows, the text column alone is 300000 × 50 = 15,000,000 bytes. That is past the 8 <<
// 20 = 8,388,608-byte limit set below, so the table's transaction fits in no single write set and
// must go out in fragments.
TEST(ClusterWriteSets, ATablePastTheWriteSetLimitCommitsOnEveryNodeInFragments) {
    ScratchDatabase source{"empsrc", clusterPort(1)};
    ScratchDatabase destination{"empdst", clusterPort(1)};
    source.sql().exec(R"(
        CREATE TABLE registros (matricula INT, texto VARCHAR(60));
        INSERT INTO registros SELECT seq, REPEAT('x', 50) FROM seq_1_to_300000;)");
    destination.sql().exec(R"(
        CREATE TABLE registros (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, texto VARCHAR(60)) ENGINE=InnoDB;
        INSERT INTO registros (matricula, texto) VALUES (-1, 'antes');)");
    const WriteSetLimit limit(8 << 20);

    // The run is called directly, not through the console. Both connections log in to node 1,
    // where the source and destination databases were made.
    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoPortaria, clusterPort(1));
    testsupport::logIn(objects.ConexaoVelmora, clusterPort(1));
    testsupport::RecordingObserver observer;
    // With deleteTicked set, the run clears the destination first, so the -1 row must be gone
    // afterwards.
    observer.deleteTicked = true;
    conversion::RunResult result;
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                              observer, destination.name(), source.name(), result);

    ASSERT_TRUE(result.cluster.has_value());
    ASSERT_EQ(result.tables.size(), 1u);
    // The result records that this table went out in fragments, and the number of rows it
    // inserted.
    EXPECT_TRUE(result.tables[0].fragmented);
    EXPECT_EQ(result.tables[0].inserted, 300000);
    // Far past the limit in one write set, and yet whole on every node, the old row gone.
    for (int node = 1; node <= 3; ++node) {
        EXPECT_EQ(countOn(node, destination.name(), "registros"), "300000") << node;
        SqlClient client(clusterPort(node), destination.name());
        EXPECT_EQ(client.value("SELECT COUNT(*) FROM registros WHERE matricula = -1"), "0") << node;
    }
    // The session streams no more.
    EXPECT_EQ(objects.ConexaoPortaria.textRows(
                  "select @@session.wsrep_trx_fragment_size, @@session.wsrep_trx_fragment_unit"),
              (std::vector<testsupport::Row>{testsupport::Row{"0", "bytes"}}));
}

// This is the same 300000-row table under the same 8 MiB limit, but the copy fails at row 250000.
// By then, earlier fragments of its transaction have already been applied on the other nodes.
TEST(ClusterWriteSets, ATableThatFailsAfterItsFirstFragmentsIsAsBeforeOnEveryNode) {
    ScratchDatabase source{"empsrc", clusterPort(1)};
    ScratchDatabase destination{"empdst", clusterPort(1)};
    source.sql().exec(R"(
        CREATE TABLE registros (matricula INT, texto VARCHAR(60));
        INSERT INTO registros SELECT seq, REPEAT('x', 50) FROM seq_1_to_300000;)");
    // The statement refused late (not a row for its data: the run ends), when fragments of the table's transaction are on every node already.
    destination.sql().exec(R"(
        CREATE TABLE registros (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, texto VARCHAR(60)) ENGINE=InnoDB;
        INSERT INTO registros (matricula, texto) VALUES (-1, 'antes');
        CREATE TRIGGER barra BEFORE INSERT ON registros FOR EACH ROW
            IF NEW.matricula = 250000 THEN INSERT INTO ausente VALUES (1); END IF;)");
    const WriteSetLimit limit(8 << 20);

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoPortaria, clusterPort(1));
    testsupport::logIn(objects.ConexaoVelmora, clusterPort(1));
    testsupport::RecordingObserver observer;
    observer.deleteTicked = true;
    conversion::RunResult result;
    // runConversion throws, yet the result still holds the failed table. The entries in result are
    // written before the exception leaves the call.
    EXPECT_ANY_THROW(conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                               observer, destination.name(), source.name(), result));
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0].outcome, conversion::TableOutcome::Failed);
    EXPECT_TRUE(result.tables[0].fragmented);
    // On every node, once caught up, only the old row remains: the fragments already applied were
    // rolled back along with the rest.
    for (int node = 1; node <= 3; ++node) {
        SqlClient client(clusterPort(node), destination.name());
        client.exec("SET SESSION wsrep_sync_wait = 1");
        EXPECT_EQ(client.rows("SELECT matricula, texto FROM registros"),
                  (std::vector<testsupport::Row>{testsupport::Row{"-1", "antes"}}))
            << node;
    }
    // The session's streaming settings are reset on the failing path too.
    EXPECT_EQ(objects.ConexaoPortaria.textRows(
                  "select @@session.wsrep_trx_fragment_size, @@session.wsrep_trx_fragment_unit"),
              (std::vector<testsupport::Row>{testsupport::Row{"0", "bytes"}}));
}

}  // namespace
