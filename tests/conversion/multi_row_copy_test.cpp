// Multi-row inserts must leave exactly what the row-by-row copy leaves: the same rows in the same
// order, the same refused rows, the same log. Each scenario is copied both ways into twin
// destinations and the two are compared.

#include <gtest/gtest.h>

#include "conversion/TableCopy.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

// One copy scenario: the SQL that builds the source, the SQL that builds each destination, and the
// selects whose rows the two copies must leave identical. Each select orders by idponto, so the
// comparison also checks the order rows were inserted in, not only which rows arrived.
struct Scenario {
    const char* name;
    const char* source;       // set-up of the source database
    const char* destination;  // set-up of each destination database
    std::vector<const char*> tables;  // destination tables to compare, by their non-idponto columns
};

// Lets gtest print a scenario by its name in failure messages and parameter listings, rather than
// dumping the struct's bytes.
void PrintTo(const Scenario& scenario, std::ostream* out) { *out << scenario.name; }

// Both connections pointed at their databases, as the Convert button leaves them for the copy.
void connectTo(db::DatabaseObjects& objects, testsupport::ScratchDatabase& source,
               testsupport::ScratchDatabase& destination) {
    // The source goes into ConexaoVelmora and the destination into ConexaoPortaria. Each
    // connection gets host, port, user and database set before connect(), and both are connected
    // before the copy starts.
    for (auto [connection, database] : {std::pair{&objects.ConexaoVelmora, &source},
                                        std::pair{&objects.ConexaoPortaria, &destination}}) {
        connection->setHostName("127.0.0.1");
        connection->setPort(database->port());
        connection->setUser("root");
        connection->setDatabase(database->name());
        connection->connect();
    }
}

// Each scenario provokes a different way rows can be refused, adjusted or cut short. In the first,
// matricula is seq % 37, so 300 rows carry only 37 distinct values. Every repeat, and every row
// with 5 (already in the destination), collides with the unique key, both inside one multi-row
// statement and across statements. seq_1_to_N is the server's generated sequence table, numbering
// rows 1 to N.
const Scenario kScenarios[] = {
    {"RefusedRowsInsideAndAcrossStatements",
     R"(CREATE TABLE f (matricula INT, nome VARCHAR(40));
        INSERT INTO f SELECT seq % 37, CONCAT('nome ', seq) FROM seq_1_to_300;)",
     R"(CREATE TABLE f (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, nome VARCHAR(40), UNIQUE KEY (matricula));
        INSERT INTO f (matricula, nome) VALUES (5, 'já estava');)",
     {"SELECT matricula, nome FROM f ORDER BY idponto"}},
    {"FallbacksCoercionsNullsAndBlobs",
     R"(SET SESSION sql_mode = '';
        CREATE TABLE t (nome VARCHAR(20), valor DOUBLE, quando DATE, hora TIME, foto BLOB, ativo ENUM('Y','N'), n INT);
        INSERT INTO t VALUES ('Zoë ''a'' \\ 李 🪪', 12.5, '2010-05-01', '00:00:00', X'00FF275C00', 'Y', NULL),
                             (NULL, NULL, '0000-00-00', '10:30:00', NULL, 'N', -5),
                             ('x', 1e300, NULL, NULL, '', NULL, 2147483647);)",
     R"(CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, nome VARCHAR(20), valor FLOAT, quando DATE NOT NULL,
            hora TIME NOT NULL, foto BLOB, ativo TINYINT(1), n INT UNSIGNED NOT NULL, falta INT UNSIGNED NOT NULL,
            outra DATETIME NOT NULL, curto VARCHAR(2));)",
     {"SELECT nome, valor, quando, hora, HEX(foto), ativo, n, falta, outra, curto FROM t ORDER BY idponto"}},
    {"PontosControleAndAColumnThatCannotBeAMarker",
     R"(CREATE TABLE pontos (matricula INT, controle VARCHAR(1), `data venda` DATE);
        INSERT INTO pontos SELECT seq, ELT(1 + seq % 4, '', NULL, '*', 'X'), '2024-01-01' + INTERVAL seq DAY FROM seq_1_to_50;)",
     R"(CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, controle CHAR(1), `data venda` DATE);)",
     {"SELECT matricula, controle, `data venda` FROM pontos ORDER BY idponto"}},
    {"NonTransactionalTableKeepsRowByRow",
     R"(CREATE TABLE m (k INT); INSERT INTO m SELECT seq % 10 FROM seq_1_to_40;)",
     R"(CREATE TABLE m (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT, UNIQUE KEY (k)) ENGINE=MyISAM;)",
     {"SELECT k FROM m ORDER BY idponto"}},
    {"RunEndingInsideATableLeavesItAsItWas",
     R"(CREATE TABLE pontos (matricula INT, controle VARCHAR(1));
        INSERT INTO pontos SELECT seq, IF(seq = 31, '', 'X') FROM seq_1_to_40;)",
     // no "controle" here to take the "O" of row 31: the run ends there, and the table's
     // transaction takes back the rows before it
     R"(CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT);
        INSERT INTO pontos (matricula) VALUES (1000), (1001);)",
     {"SELECT matricula FROM pontos ORDER BY idponto"}},
    {"AdjustedValueOnALaterRow",
     R"(CREATE TABLE c (curto VARCHAR(30)); INSERT INTO c VALUES ('a'), ('b'), ('longo demais aqui'), ('d');)",
     R"(CREATE TABLE c (idponto INT AUTO_INCREMENT PRIMARY KEY, curto VARCHAR(5));)",
     {"SELECT curto FROM c ORDER BY idponto"}},
    {"OnlyIdponto",
     R"(CREATE TABLE so (x INT); INSERT INTO so SELECT seq FROM seq_1_to_20;)",
     R"(CREATE TABLE so (idponto INT AUTO_INCREMENT PRIMARY KEY);)",
     {"SELECT COUNT(*) FROM so"}},
};

// Parameterised by a scenario and a byte limit for multi-row statements, so every scenario runs
// once with small statements and once with the default size.
class MultiRowCopyTest : public ::testing::TestWithParam<std::tuple<Scenario, std::size_t>> {
protected:
    // What a run leaves behind: its log lines in order, and the rows of each of the scenario's
    // selects, in the scenario's order.
    struct Outcome {
        std::vector<std::string> log;
        std::vector<std::vector<Row>> tables;
    };

    // Copies the shared source into a destination built fresh on each call, so the row-by-row run
    // and the multi-row run never see each other's rows. A multiRowBytes of 0 is the row-by-row
    // baseline the test compares against.
    Outcome copy(testsupport::ScratchDatabase& source, const Scenario& scenario, std::size_t multiRowBytes) {
        testsupport::ScratchDatabase destination{"empdst"};
        destination.sql().exec(scenario.destination);
        db::DatabaseObjects objects;
        connectTo(objects, source, destination);
        testsupport::RecordingObserver window;
        conversion::RunResult result;
        // A run that throws is not a test failure here. Its message becomes the last log line, so
        // both modes must end at the same row with the same error, as in
        // RunEndingInsideATableLeavesItAsItWas.
        try {
            conversion::ImportaTabelas(objects, window, result, conversion::CopyOptions{multiRowBytes});
        } catch (const std::exception& e) {
            window.log.push_back(std::string("(run ended: ") + e.what() + ")");
        }
        // The log is taken after the run and any "(run ended" line. The tables are read
        // afterwards, so they show what the destination kept, including any rollback.
        Outcome outcome{window.log, {}};
        // Each select runs in scenario order, so tables[i] lines up with scenario.tables[i] in the
        // assertions below.
        for (const char* select : scenario.tables) outcome.tables.push_back(destination.sql().rows(select));
        return outcome;
    }
};

TEST_P(MultiRowCopyTest, LeavesWhatTheRowByRowCopyLeaves) {
    const auto& [scenario, multiRowBytes] = GetParam();
    testsupport::ScratchDatabase source{"empsrc"};
    // The source is built once and copied twice, so both copies read identical rows.
    source.sql().exec(scenario.source);

    const Outcome oneByOne = copy(source, scenario, 0);
    const Outcome together = copy(source, scenario, multiRowBytes);
    // The logs must match line for line, which covers refused-row counts, their messages and any
    // run-ended line.
    EXPECT_EQ(together.log, oneByOne.log);
    ASSERT_EQ(together.tables.size(), oneByOne.tables.size());
    for (std::size_t i = 0; i < together.tables.size(); ++i) {
        // Without this, a scenario whose copies both left nothing would pass the equality below
        // trivially. For OnlyIdponto, the COUNT(*) select always returns one row.
        EXPECT_FALSE(oneByOne.tables[i].empty()) << scenario.tables[i];
        EXPECT_EQ(together.tables[i], oneByOne.tables[i]) << scenario.tables[i];
    }
}

// Seven scenarios times two limits gives fourteen tests. At 200 bytes a statement holds only a few
// rows, so refused rows fall both inside statements and on their boundaries.
INSTANTIATE_TEST_SUITE_P(
    Scenarios, MultiRowCopyTest,
    ::testing::Combine(::testing::ValuesIn(kScenarios),
                       // small statements force many of them and refusals inside each; 1 MiB is the default
                       ::testing::Values(std::size_t{200}, std::size_t{1} << 20)),
    [](const auto& info) {
        // Builds test names such as "OnlyIdponto_200" and "OnlyIdponto_1048576" from the scenario
        // name and the byte limit.
        return std::string(std::get<0>(info.param).name) + "_" + std::to_string(std::get<1>(info.param));
    });

TEST(MultiRowCopy, RefusedRowsAreCountedWithTheFirstRowsMessage) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    // Source rows 1, 2, 1, 3, 2 against a unique key on k: the second 1 and the second 2 are
    // refused, so two refusals.
    source.sql().exec("CREATE TABLE f (k INT); INSERT INTO f VALUES (1), (2), (1), (3), (2);");
    destination.sql().exec("CREATE TABLE f (k INT, UNIQUE KEY chave (k));");
    db::DatabaseObjects objects;
    connectTo(objects, source, destination);
    testsupport::RecordingObserver window;
    conversion::RunResult result;
    // Called without CopyOptions, so this checks the default path.
    conversion::ImportaTabelas(objects, window, result);
    ASSERT_GE(window.log.size(), 2u);
    EXPECT_EQ(window.log[window.log.size() - 2], "Tabela: f OK!");
    // The count covers both refusals, but the message is the first refused row's. That row is the
    // third source row, the duplicate '1', which comes before the duplicate '2'.
    EXPECT_EQ(window.log.back(), "Registros recusados: 2 - Duplicate entry '1' for key 'chave'");
    // Sorted by k, so only which rows survived is checked, not their order.
    EXPECT_EQ(destination.sql().rows("SELECT k FROM f ORDER BY k"),
              (std::vector<Row>{Row{"1"}, Row{"2"}, Row{"3"}}));
}

}  // namespace

namespace {

// A server that takes only small statements: a statement over its limit would be refused and the
// link dropped, losing every row after it.
TEST(MultiRowCopy, StatementsStayWithinWhatTheServerAccepts) {
    // A separate server, so lowering its global packet limit cannot affect the shared test server
    // other tests use.
    testsupport::ExtraServer server;
    // 16384 bytes against 3000-byte rows: one statement can hold about five rows, while all 40
    // rows together are about 120000 bytes, far over the limit.
    testsupport::SqlClient(server.port()).exec("SET GLOBAL max_allowed_packet = 16384");
    testsupport::ScratchDatabase source{"empsrc", server.port()};
    testsupport::ScratchDatabase destination{"empdst", server.port()};
    // CHAR(65 + seq % 26) cycles through the letters A to Z, and each row is that letter repeated
    // 3000 times.
    source.sql().exec("CREATE TABLE t (texto VARCHAR(3000));"
                      "INSERT INTO t SELECT REPEAT(CHAR(65 + seq % 26), 3000) FROM seq_1_to_40;");
    destination.sql().exec("CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, texto VARCHAR(3000));");
    db::DatabaseObjects objects;
    connectTo(objects, source, destination);
    testsupport::RecordingObserver window;
    conversion::RunResult result;
    conversion::ImportaTabelas(objects, window, result);
    // Ending on the OK line means no statement was refused for size. A length sum of 40 × 3000 =
    // 120000 shows every row arrived whole, none cut short.
    EXPECT_EQ(window.log.back(), "Tabela: t OK!");
    EXPECT_EQ(destination.sql().rows("SELECT COUNT(*), SUM(LENGTH(texto)) FROM t"),
              (std::vector<Row>{Row{"40", "120000"}}));
}

}  // namespace
