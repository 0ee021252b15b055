// Multi-row inserts must leave exactly what the row-by-row copy leaves: the same rows in the same
// order, the same refused rows, the same log. Each scenario is copied both ways into twin
// destinations and the two are compared; the fast copy goes by array binding into the server as it
// is, and by multi-row statements into the same server behind the face of a MySQL server.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "app/DatabaseObjects.h"
#include "conversion/SourceTable.h"
#include "conversion/TableCopy.h"
#include "tests/conversion/CopyScenarios.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/MysqlFace.h"
#include "tests/support/TestServer.h"

namespace {

using copytest::kScenarios;
using copytest::Scenario;
using testsupport::Row;

// Both connections pointed at their databases, as the Convert button leaves them for the copy; the
// destination's through another port when given (a MySQL face of its server).
void connectTo(app::DatabaseObjects& objects, testsupport::ScratchDatabase& source,
               testsupport::ScratchDatabase& destination, int destinationPort = 0) {
    testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
    testsupport::logIn(objects.ConexaoPortaria, destinationPort ? destinationPort : destination.port(), "root", "",
                       destination.name());
}

// How the fast copy is set up: statements of a few rows force refusals inside and across them.
struct CopySetup {
    const char* name;
    std::size_t statementRows;
    bool streamed;
    bool mysqlFace = false;  // the destination seen as a MySQL server: multi-row statements
};

void PrintTo(const CopySetup& setup, std::ostream* out) { *out << setup.name; }

conversion::CopyOptions optionsOf(const CopySetup& setup) {
    conversion::CopyOptions options;
    options.bulk.statementRows = setup.statementRows;
    options.bulk.rowsPerSet = std::min<std::size_t>(options.bulk.rowsPerSet, setup.statementRows);
    options.readRows = 100;  // several read batches even for small tables
    options.streamAbove = setup.streamed ? 0 : 1u << 30;
    return options;
}

class BulkCopyTest : public ::testing::TestWithParam<std::tuple<Scenario, CopySetup>> {
protected:
    struct Outcome {
        std::vector<std::string> log;
        std::vector<std::vector<Row>> tables;
    };

    Outcome copy(testsupport::ScratchDatabase& source, const Scenario& scenario, const conversion::CopyOptions& options,
                 int destinationPort = 0) {
        testsupport::ScratchDatabase destination{"empdst"};
        destination.sql().exec(scenario.destination);
        app::DatabaseObjects objects;
        connectTo(objects, source, destination, destinationPort);
        testsupport::RecordingObserver window;
        conversion::RunResult result;
        try {
            conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                       window, result, options);
        } catch (const std::exception& e) {
            window.log.push_back(std::string("(run ended: ") + e.what() + ")");
        }
        Outcome outcome{window.log, {}};
        for (const char* select : scenario.tables) outcome.tables.push_back(destination.sql().rows(select));
        return outcome;
    }
};

TEST_P(BulkCopyTest, LeavesWhatOneInsertPerRowLeaves) {
    const auto& [scenario, setup] = GetParam();
    testsupport::ScratchDatabase source{"empsrc"};
    source.sql().exec(scenario.source);

    conversion::CopyOptions reference;
    reference.oneInsertPerRow = true;
    const Outcome oneByOne = copy(source, scenario, reference);
    std::optional<testsupport::MysqlFace> face;
    if (setup.mysqlFace) face.emplace();
    const Outcome together = copy(source, scenario, optionsOf(setup), face ? face->port() : 0);
    if (face) {
        EXPECT_GT(face->greetings(), 0);
    }
    EXPECT_EQ(together.log, oneByOne.log);
    ASSERT_EQ(together.tables.size(), oneByOne.tables.size());
    for (std::size_t i = 0; i < together.tables.size(); ++i) {
        EXPECT_FALSE(oneByOne.tables[i].empty()) << scenario.tables[i];
        EXPECT_EQ(together.tables[i], oneByOne.tables[i]) << scenario.tables[i];
    }
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, BulkCopyTest,
    ::testing::Combine(::testing::ValuesIn(kScenarios),
                       ::testing::Values(CopySetup{"SmallStatementsStreamed", 7, true},
                                         CopySetup{"DefaultStatementsStreamed", 8191, true},
                                         CopySetup{"SmallStatementsReadWhole", 7, false},
                                         CopySetup{"MysqlSmallStatementsStreamed", 7, true, true},
                                         CopySetup{"MysqlDefaultStatementsStreamed", 8191, true, true})),
    [](const auto& info) { return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name; });

// A table copied into itself (the same database on both panels): read whole before anything is
// written to it, with and without the delete, on both engines, by array binding and by multi-row
// statements (the destination's link through a MySQL face); the fast copy and one insert per row
// leave the same table, ids included.
class IntoItselfTest : public ::testing::TestWithParam<std::tuple<const char*, bool, bool>> {
protected:
    std::vector<Row> copyIntoItself(bool oneInsertPerRow) {
        const auto& [engine, deleteTicked, mysqlFace] = GetParam();
        testsupport::ScratchDatabase database{"empboth"};
        database.sql().exec(std::string("CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT, nome VARCHAR(20)) "
                                        "ENGINE=") + engine +
                            "; INSERT INTO t (k, nome) SELECT IF(seq % 3 = 0, NULL, seq), CONCAT('n', seq) FROM seq_1_to_500;");
        std::optional<testsupport::MysqlFace> face;
        if (mysqlFace && !oneInsertPerRow) face.emplace();
        app::DatabaseObjects objects;
        connectTo(objects, database, database, face ? face->port() : 0);
        testsupport::RecordingObserver window;
        window.deleteTicked = deleteTicked;
        conversion::RunResult result;
        conversion::CopyOptions options = optionsOf(CopySetup{"", 7, true});
        options.oneInsertPerRow = oneInsertPerRow;
        conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                   window, result, options);
        log_.push_back(window.log);
        return database.sql().rows("SELECT idponto, k, nome FROM t ORDER BY idponto");
    }
    std::vector<std::vector<std::string>> log_;
};

TEST_P(IntoItselfTest, LeavesWhatOneInsertPerRowLeaves) {
    const std::vector<Row> oneByOne = copyIntoItself(true);
    const std::vector<Row> together = copyIntoItself(false);
    EXPECT_EQ(together, oneByOne);
    EXPECT_EQ(log_[1], log_[0]);
    // emptied and refilled with its own rows, or given them a second time
    EXPECT_EQ(together.size(), std::get<1>(GetParam()) ? 500u : 1000u);
}

INSTANTIATE_TEST_SUITE_P(Engines, IntoItselfTest,
                         ::testing::Combine(::testing::Values("InnoDB", "MyISAM"), ::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_Delete" : "_Keep") +
                                    (std::get<2>(info.param) ? "_Mysql" : "");
                         });

TEST(BulkCopy, RefusedRowsAreCountedWithTheFirstRowsMessage) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE f (k INT); INSERT INTO f VALUES (1), (2), (1), (3), (2);");
    destination.sql().exec("CREATE TABLE f (k INT, UNIQUE KEY chave (k));");
    app::DatabaseObjects objects;
    connectTo(objects, source, destination);
    testsupport::RecordingObserver window;
    conversion::RunResult result;
    conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window, result);
    ASSERT_GE(window.log.size(), 2u);
    EXPECT_EQ(window.log[window.log.size() - 2], "Tabela: f OK!");
    EXPECT_EQ(window.log.back(), "Registros recusados: 2 - Duplicate entry '1' for key 'chave'");
    EXPECT_EQ(destination.sql().rows("SELECT k FROM f ORDER BY k"),
              (std::vector<Row>{Row{"1"}, Row{"2"}, Row{"3"}}));
}

// A table whose statistics call it big is streamed while it is counted on the source's link; the
// counter shows the count. MyISAM's statistics are exact; those of InnoDB may be far off, which
// must not show: the count is taken whatever the guess.
TEST(BulkCopy, BigTablesAreCountedWhileTheyStream) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec(R"(
        CREATE TABLE exact (k INT) ENGINE=MyISAM;
        INSERT INTO exact SELECT seq FROM seq_1_to_3000;
        CREATE TABLE pequena (k INT) ENGINE=MyISAM;
        INSERT INTO pequena SELECT seq FROM seq_1_to_50;)");
    destination.sql().exec("CREATE TABLE exact (k INT); CREATE TABLE pequena (k INT);");
    app::DatabaseObjects objects;
    connectTo(objects, source, destination);
    testsupport::RecordingObserver window;
    conversion::RunResult result;
    conversion::CopyOptions options;
    options.streamAbove = 100;
    conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                               window, result, options);

    EXPECT_EQ(window.log.back(), "Tabela: pequena OK!");
    for (const std::string& status : window.statuses)
        EXPECT_TRUE(status.ends_with("/3000") || status.ends_with("/50")) << status;
    EXPECT_NE(std::find(window.statuses.begin(), window.statuses.end(), "Registro: 3000/3000"), window.statuses.end());
    EXPECT_EQ(window.statuses.back(), "Registro: 50/50");
    // Each table is opened and written out as a step; one may be counted as a step too, while its
    // counter waits. Every step ends before the next starts.
    std::vector<std::string> opened;
    for (std::size_t i = 0; i < window.steps.size(); i += 2) {
        EXPECT_EQ(window.steps[i].front(), '+') << i;
        ASSERT_LT(i + 1, window.steps.size());
        EXPECT_EQ(window.steps[i + 1], "-") << window.steps[i];
        if (window.steps[i].starts_with("+Lendo registros: ")) opened.push_back(window.steps[i].substr(18));
    }
    EXPECT_EQ(opened, (std::vector<std::string>{"exact", "pequena"}));
    EXPECT_EQ(destination.sql().rows("SELECT (SELECT COUNT(*) FROM exact), (SELECT COUNT(*) FROM pequena)"),
              (std::vector<Row>{Row{"3000", "50"}}));

    // A guess far off either way: streamed or read whole as the guess says, the count is the table's.
    struct Guess {
        std::optional<long long> estimate;
        bool streamed;
    };
    for (const Guess& guess : {Guess{5000, true}, Guess{0, false}, Guess{std::nullopt, false}}) {
        auto opened = conversion::openSourceTable(objects.tbParadox, "pequena", false, 100, guess.estimate);
        EXPECT_EQ(opened.streamed, guess.streamed);
        EXPECT_EQ(opened.total.wait(), 50);
        EXPECT_EQ(objects.tbParadox.recordCount(), guess.streamed ? 0 : 50);
    }
}

}  // namespace

namespace {

// A server that takes only small statements: a statement over its limit would be refused and the
// link dropped, losing every row after it. Multi-row statements (through the MySQL face) are bound
// by their text as well as by their values.
class SmallPacketTest : public ::testing::TestWithParam<bool> {};

TEST_P(SmallPacketTest, StatementsStayWithinWhatTheServerAccepts) {
    testsupport::ExtraServer server;
    testsupport::SqlClient(server.port()).exec("SET GLOBAL max_allowed_packet = 16384");
    testsupport::ScratchDatabase source{"empsrc", server.port()};
    testsupport::ScratchDatabase destination{"empdst", server.port()};
    source.sql().exec("CREATE TABLE t (texto VARCHAR(3000));"
                      "INSERT INTO t SELECT REPEAT(CHAR(65 + seq % 26), 3000) FROM seq_1_to_40;"
                      "CREATE TABLE n (k INT); INSERT INTO n SELECT seq FROM seq_1_to_20000;");
    destination.sql().exec("CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, texto VARCHAR(3000));"
                           "CREATE TABLE n (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT);");
    std::optional<testsupport::MysqlFace> face;
    if (GetParam()) face.emplace(server.port());
    app::DatabaseObjects objects;
    connectTo(objects, source, destination, face ? face->port() : 0);
    testsupport::RecordingObserver window;
    conversion::RunResult result;
    conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window, result);
    EXPECT_EQ(window.log, (std::vector<std::string>{"Iniciando importação", "", "Tabela: n OK!", "Tabela: t OK!"}));
    EXPECT_EQ(destination.sql().rows("SELECT COUNT(*), SUM(LENGTH(texto)) FROM t"),
              (std::vector<Row>{Row{"40", "120000"}}));
    EXPECT_EQ(destination.sql().rows("SELECT COUNT(*), MIN(idponto), MAX(idponto), SUM(k = idponto) FROM n"),
              (std::vector<Row>{Row{"20000", "1", "20000", "20000"}}));
}

INSTANTIATE_TEST_SUITE_P(Paths, SmallPacketTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "MultiRow" : "Offered"; });

}  // namespace
