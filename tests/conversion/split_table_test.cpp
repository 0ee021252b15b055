// A big InnoDB table filled from several lanes at once must leave what one lane leaves: the same
// rows, numbered as the server would number them one by one in the source's order, the same log
// and results. It is split only where a split holds; and a stop, or a lost link of one of its
// lanes, leaves the table as it was, with nothing left prepared on the server.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/Plan.h"
#include "conversion/SplitTable.h"
#include "conversion/StopRequest.h"
#include "conversion/TableCopy.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

// The punches: keys with gaps, NULLs, every controle mark, texts the destination cuts; and two
// small tables, so that the run has lanes.
constexpr const char* kSource =
    "CREATE TABLE pontos (id INT PRIMARY KEY, matricula INT, data DATE, hora TIME, controle VARCHAR(1),"
    " observacao VARCHAR(30)) ENGINE=InnoDB;"
    "INSERT INTO pontos SELECT seq * 3 - (seq % 7 = 0), seq % 97, '2026-01-01' + INTERVAL seq % 300 DAY,"
    " SEC_TO_TIME(seq * 37 % 86400), ELT(1 + seq % 4, '', '*', 'E', NULL),"
    " IF(seq % 11 = 0, NULL, CONCAT('ponto número ', seq)) FROM seq_1_to_3000;"
    "CREATE TABLE cargos (id INT PRIMARY KEY, nome VARCHAR(20)); INSERT INTO cargos SELECT seq, CONCAT('c', seq) FROM "
    "seq_1_to_40;"
    "CREATE TABLE setores (id INT PRIMARY KEY, nome VARCHAR(20)); INSERT INTO setores SELECT seq, CONCAT('s', seq) "
    "FROM seq_1_to_30;"
    "ANALYZE TABLE pontos, cargos, setores";
constexpr const char* kDestination =
    "CREATE TABLE pontos (idponto INT AUTO_INCREMENT PRIMARY KEY, matricula INT, data DATE, hora TIME,"
    " controle VARCHAR(1), observacao VARCHAR(12), KEY matricula_data (matricula, data)) ENGINE=InnoDB;"
    "CREATE TABLE cargos (idponto INT AUTO_INCREMENT PRIMARY KEY, id INT, nome VARCHAR(20)) ENGINE=InnoDB;"
    "CREATE TABLE setores (idponto INT AUTO_INCREMENT PRIMARY KEY, id INT, nome VARCHAR(20)) ENGINE=InnoDB;";
constexpr const char* kPontos = "SELECT * FROM pontos ORDER BY idponto";

struct Outcome {
    std::vector<std::string> log;
    std::string failure;
    std::vector<Row> pontos;
    conversion::RunResult result;
    bool markTableLeft = false;  // the run's decisions' table, which a run that ends drops
};

// An observer that acts, as another client or the operator would, while the lanes work.
class ActingObserver : public testsupport::RecordingObserver {
public:
    std::function<void(const conversion::WorkInProgress&)> onWork;
    void inWork(const conversion::WorkInProgress& work) override {
        RecordingObserver::inWork(work);
        if (onWork) onWork(work);
    }
};

class SplitTableTest : public ::testing::Test {
protected:
    void SetUp() override { source.sql().exec(kSource); }

    // Into a fresh destination made by kDestination and then `prepare`. act: called once, while
    // the run's branches are at work; meanwhile another client holds the empty table's every
    // place for a row (a locking read), so that their inserts wait, and `act` comes when two of
    // them wait: the table is being filled from several lanes.
    // `holder` holds the table; a ROLLBACK on it lets the branches go on.
    using Act = std::function<void(conversion::StopRequest& stop, testsupport::SqlClient& admin,
                                   testsupport::SqlClient& holder)>;
    Outcome copy(unsigned jobs, const std::string& prepare = {}, const Act& act = {}) {
        testsupport::ScratchDatabase destination{"empdst"};
        destination.sql().exec(kDestination);
        if (!prepare.empty()) destination.sql().exec(prepare);
        testsupport::SqlClient holder(destination.port(), destination.name());
        testsupport::SqlClient admin(destination.port());
        if (act) holder.exec("BEGIN; SELECT * FROM pontos WHERE idponto > 0 FOR UPDATE");
        app::DatabaseObjects objects;
        testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
        testsupport::logIn(objects.ConexaoPortaria, destination.port(), "root", "", destination.name());
        ActingObserver window;
        window.deleteTicked = true;
        conversion::CopyOptions options = optionsFor(jobs);
        conversion::StopRequest stop;
        options.stop = &stop;
        bool acted = false;
        if (act)
            window.onWork = [&](const conversion::WorkInProgress&) {
                if (acted) return;
                const auto waiting =
                    admin.value("SELECT COUNT(*) FROM information_schema.innodb_trx WHERE trx_state = 'LOCK WAIT'");
                if (!waiting || std::stoi(*waiting) < 2) return;
                act(stop, admin, holder);
                acted = true;
            };
        Outcome outcome;
        try {
            conversion::runStoppable(stop, outcome.result, [&] {
                conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window,
                                           outcome.result, options);
            });
        } catch (const std::exception& e) {
            outcome.failure = e.what();
        }
        if (act) {
            EXPECT_TRUE(acted);
            holder.exec("ROLLBACK");
        }
        outcome.log = window.log;
        outcome.pontos = destination.sql().rows(kPontos);
        outcome.markTableLeft = !destination.sql().rows("SHOW TABLES LIKE 'conversor_transacoes'").empty();
        // Nothing of the run holds the table any more: no branch stays prepared.
        destination.sql().exec("SET SESSION lock_wait_timeout = 5, innodb_lock_wait_timeout = 5; ALTER TABLE pontos COMMENT 'livre'");
        return outcome;
    }

    static conversion::CopyOptions optionsFor(unsigned jobs) {
        conversion::CopyOptions options;
        options.jobs = jobs;
        options.splitAboveRows = 1000;
        options.splitChunkRows = 150;  // more ranges than branches, each several statements
        options.bulk.statementRows = 63;
        options.readRows = 100;
        options.streamAbove = 500;
        return options;
    }

    const conversion::TableResult& pontos(const Outcome& outcome) {
        for (const conversion::TableResult& table : outcome.result.tables)
            if (table.table == "pontos") return table;
        throw std::runtime_error("no pontos");
    }

    testsupport::ScratchDatabase source{"empsrc"};
};

// The destination's own numbering, from where its counter stands, and the rows as one lane leaves them.
TEST_F(SplitTableTest, FourLanesLeaveWhatOneLeaves) {
    for (const std::string prepare : {"", "ALTER TABLE pontos AUTO_INCREMENT = 1000"}) {
        SCOPED_TRACE(prepare);
        const Outcome one = copy(1, prepare);
        const Outcome four = copy(4, prepare);
        ASSERT_EQ(one.failure, "");
        ASSERT_EQ(four.failure, "");
        EXPECT_EQ(pontos(one).parts, 0);
        EXPECT_GE(pontos(four).parts, 2);  // as many as the lanes allow
        ASSERT_EQ(four.pontos.size(), 3000u);
        EXPECT_EQ(four.pontos.front()[0], prepare.empty() ? "1" : "1000");
        EXPECT_EQ(four.pontos, one.pontos);
        EXPECT_EQ(four.log, one.log);
        EXPECT_FALSE(four.markTableLeft);
        const conversion::TableResult& a = pontos(one);
        const conversion::TableResult& b = pontos(four);
        EXPECT_EQ(b.outcome, conversion::TableOutcome::Copied);
        EXPECT_EQ(b.read, a.read);
        EXPECT_EQ(b.inserted, a.inserted);
        EXPECT_EQ(b.adjusted, a.adjusted);
        EXPECT_GT(b.adjusted, 0);  // the cut observations
        EXPECT_EQ(b.missingColumns, a.missingColumns);
    }
}

// The plan names the tables a run would split, and how; the others not.
TEST_F(SplitTableTest, ThePlanNamesTheTablesARunWouldSplit) {
    for (const char* prepare : {"", "INSERT INTO pontos (matricula) VALUES (1)"}) {
        SCOPED_TRACE(prepare);
        testsupport::ScratchDatabase destination{"empdst"};
        destination.sql().exec(kDestination);
        if (*prepare) destination.sql().exec(prepare);
        app::DatabaseObjects objects;
        testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
        testsupport::logIn(objects.ConexaoPortaria, destination.port(), "root", "", destination.name());
        const auto plans = conversion::planConversion(objects.ConexaoPortaria, objects.ConexaoVelmora,
                                                      objects.regional, destination.name(), source.name());
        const std::vector<std::string> lines =
            conversion::splitPlanLines(objects.ConexaoVelmora, objects.ConexaoPortaria, plans, 4, 1000, false);
        if (*prepare)
            EXPECT_EQ(lines, std::vector<std::string>{});
        else
            EXPECT_EQ(lines, std::vector<std::string>{"pontos: dividida entre 3 vias, pela chave id, numa só "
                                                      "transação XA; idponto numerado na ordem da origem"});
        EXPECT_EQ(conversion::splitPlanLines(objects.ConexaoVelmora, objects.ConexaoPortaria, plans, 1, 1000, false),
                  std::vector<std::string>{});
        // Nothing written: no mark table.
        EXPECT_TRUE(destination.sql().rows("SHOW TABLES LIKE 'conversor_transacoes'").empty());
    }
}

// Where branches could wait on each other or on what the table holds, the table stays whole.
TEST_F(SplitTableTest, TablesASplitCannotHoldStayWhole) {
    const struct {
        const char* why;
        const char* prepare;
        const char* sourceChange;
    } cases[] = {
        {"rows already in the table", "INSERT INTO pontos (matricula) VALUES (1)", ""},
        {"a unique key the run fills", "ALTER TABLE pontos ADD UNIQUE KEY (observacao)", ""},
        {"a source without an integer key", "", "ALTER TABLE pontos DROP PRIMARY KEY, ADD PRIMARY KEY (id, matricula)"},
        {"a table without transactions", "ALTER TABLE pontos ENGINE=MyISAM", ""},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.why);
        if (*each.sourceChange) source.sql().exec(std::string(each.sourceChange) + "; ANALYZE TABLE pontos");
        const Outcome four = copy(4, each.prepare);
        EXPECT_EQ(four.failure, "");
        EXPECT_EQ(pontos(four).parts, 0);
        EXPECT_EQ(pontos(four).outcome, conversion::TableOutcome::Copied);
        EXPECT_EQ(pontos(four).read, 3000);
        if (*each.sourceChange) source.sql().exec("ALTER TABLE pontos DROP PRIMARY KEY, ADD PRIMARY KEY (id)");
    }
}

// Another client's commits into the source while the branches copy never arrive: every branch
// reads the run's one snapshot.
TEST_F(SplitTableTest, SourceWritesDuringTheSplitNeverArrive) {
    const Outcome before = copy(1);
    const Outcome split = copy(4, "", [&](conversion::StopRequest&, auto&, testsupport::SqlClient& holder) {
        testsupport::SqlClient writer(source.port(), source.name());
        writer.exec("INSERT INTO pontos (id, matricula) SELECT 10000 + seq, 1 FROM seq_1_to_50;"
                    "DELETE FROM pontos WHERE id BETWEEN 1 AND 600; UPDATE pontos SET matricula = -1");
        holder.exec("ROLLBACK");
    });
    ASSERT_EQ(split.failure, "");
    EXPECT_GE(pontos(split).parts, 2);
    EXPECT_EQ(split.pontos, before.pontos);
}

// A stop while the branches copy: every branch rolled back, the table as it was.
TEST_F(SplitTableTest, AStopLeavesTheTableAsItWas) {
    const Outcome stopped = copy(4, "", [](conversion::StopRequest& stop, auto&, auto&) { stop.request(); });
    EXPECT_EQ(stopped.failure, conversion::RunStopped().what());
    EXPECT_EQ(pontos(stopped).outcome, conversion::TableOutcome::Interrupted);
    EXPECT_TRUE(stopped.pontos.empty());
}

// One branch's link killed on the server while it inserts: the run fails, every other branch is
// rolled back, the table is as it was.
TEST_F(SplitTableTest, ALostBranchLeavesTheTableAsItWas) {
    const Outcome lost = copy(4, "", [](conversion::StopRequest&, testsupport::SqlClient& admin, auto&) {
        admin.exec("KILL CONNECTION " +
                   *admin.value("SELECT MAX(trx_mysql_thread_id) FROM information_schema.innodb_trx"
                                " WHERE trx_state = 'LOCK WAIT'"));
    });
    EXPECT_NE(lost.failure, "");
    EXPECT_NE(lost.failure, conversion::RunStopped().what());
    EXPECT_EQ(pontos(lost).outcome, conversion::TableOutcome::Failed);
    EXPECT_TRUE(lost.pontos.empty());
}

}  // namespace
