// Every source read of a run shows the source as it was when the run started: another client's
// commits during the run never arrive, neither in the table in work nor in those after it. What the
// snapshot cannot make consistent (an account without the rights to line its links up, a table
// without transactions) is said once, and the plan says it beforehand; a DBA may have such tables
// held for reading instead.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/Plan.h"
#include "conversion/Planner.h"
#include "conversion/SourceSnapshot.h"
#include "conversion/TableCopy.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

// An observer that acts, as another client would, when the run logs a line.
class ActingObserver : public testsupport::RecordingObserver {
public:
    std::function<void(const std::string&)> onLine;
    void logLine(const std::string& line) override {
        RecordingObserver::logLine(line);
        if (onLine) onLine(line);
    }
};

class SourceSnapshotTest : public ::testing::Test {
protected:
    void SetUp() override {
        // a: streamed (its count on the query's link, its rows on the stream's); b, c: read whole.
        source.sql().exec(
            "CREATE TABLE a (n INT) ENGINE=InnoDB; INSERT INTO a SELECT seq FROM seq_1_to_100;"
            "CREATE TABLE b (n INT) ENGINE=InnoDB; INSERT INTO b SELECT seq FROM seq_1_to_5;"
            "CREATE TABLE c (n INT) ENGINE=InnoDB; INSERT INTO c SELECT seq FROM seq_1_to_5;"
            "ANALYZE TABLE a");
        for (const char* table : {"a", "b", "c"})
            destination.sql().exec(std::string("CREATE TABLE ") + table +
                                   " (idponto INT AUTO_INCREMENT PRIMARY KEY, n INT) ENGINE=InnoDB");
        options.streamAbove = 10;
    }

    void run(const std::string& sourceUser = "root") {
        testsupport::logIn(objects.ConexaoVelmora, source.port(), sourceUser, "", source.name());
        testsupport::logIn(objects.ConexaoPortaria, destination.port(), "root", "", destination.name());
        conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window, result,
                                   options);
    }

    std::vector<std::string> snapshotLines() const {
        std::vector<std::string> lines;
        for (const std::string& line : window.log)
            if (line.rfind("Origem: ", 0) == 0) lines.push_back(line);
        return lines;
    }

    std::string rows(const std::string& table) { return *destination.sql().value("SELECT COUNT(*) FROM " + table); }

    // The snapshot the plan predicts for the same databases, as the plan prints it.
    std::vector<std::string> plannedLines() {
        app::DatabaseObjects planning;
        testsupport::logIn(planning.ConexaoVelmora, source.port(), "root", "", source.name());
        testsupport::logIn(planning.ConexaoPortaria, destination.port(), "root", "", destination.name());
        const auto plan = conversion::planConversion(planning.ConexaoPortaria, planning.ConexaoVelmora,
                                                     planning.regional, destination.name(), source.name());
        return conversion::snapshotPlanLines(
            conversion::planSnapshot(planning.ConexaoVelmora, plan, options.lockSourceTables));
    }

    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    app::DatabaseObjects objects;
    ActingObserver window;
    conversion::RunResult result;
    conversion::CopyOptions options;
};

TEST_F(SourceSnapshotTest, CommitsOfAnotherClientDuringTheRunNeverArrive) {
    testsupport::SqlClient writer(source.port(), source.name());
    // Once the run works on a, its source opened: rows into a, whose rows are yet to be streamed,
    // and into b and c, not reached yet; each committed at once.
    window.onLine = [&](const std::string& line) {
        if (line == "Tabela: a")
            writer.exec("INSERT INTO a VALUES (-1), (-2); INSERT INTO b VALUES (-1); INSERT INTO c VALUES (-1)");
        if (line == "Tabela: b OK!") writer.exec("INSERT INTO c VALUES (-2)");
    };
    run();

    ASSERT_EQ(writer.value("SELECT (SELECT COUNT(*) FROM a) + (SELECT COUNT(*) FROM c)"), "108");  // they were written
    EXPECT_EQ(rows("a"), "100");
    EXPECT_EQ(rows("b"), "5");
    EXPECT_EQ(rows("c"), "5");
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM a WHERE n < 0"), "0");
    // a's counter counted the rows it read, in the same snapshot.
    EXPECT_NE(std::find(window.statuses.begin(), window.statuses.end(), "Registro: 100/100"), window.statuses.end());
    ASSERT_TRUE(result.snapshot);
    EXPECT_TRUE(result.snapshot->consistent());
    EXPECT_EQ(result.snapshot->links, 2);
    EXPECT_EQ(result.snapshot->gate, "LOCK TABLES ... READ");
    EXPECT_EQ(snapshotLines(), std::vector<std::string>{});
    EXPECT_EQ(plannedLines(),
              std::vector<std::string>{"instantâneo da origem: conexões de leitura num só instante, alinhadas por "
                                       "LOCK TABLES ... READ"});
}

TEST_F(SourceSnapshotTest, AnAccountThatCannotLineTheLinksUpCopiesAndSaysSoOnce) {
    const std::string user = "snap_" + source.name();
    testsupport::SqlClient admin(source.port());
    admin.exec("CREATE USER '" + user + "'@'%'");
    admin.exec("GRANT SELECT ON `" + source.name() + "`.* TO '" + user + "'@'%'");
    run(user);
    admin.exec("DROP USER '" + user + "'@'%'");

    EXPECT_EQ(rows("a"), "100");
    EXPECT_EQ(rows("c"), "5");
    ASSERT_TRUE(result.snapshot);
    EXPECT_FALSE(result.snapshot->consistent());
    EXPECT_EQ(result.snapshot->start, conversion::SnapshotDescription::Start::OneAfterAnother);
    const std::vector<std::string> lines = snapshotLines();
    ASSERT_EQ(lines.size(), 1u) << testing::PrintToString(window.log);
    EXPECT_EQ(lines[0].rfind("Origem: as 2 conexões de leitura começaram uma após a outra, sem um instante comum "
                             "(Access denied for user '" +
                                 user + "'",
                             0),
              0u)
        << lines[0];
}

// A table without transactions has no snapshot: said as not consistent; or, asked for, held for
// reading from before the snapshot's moment to the run's end, so that another client's write waits.
TEST_F(SourceSnapshotTest, TablesWithoutTransactionsAreSaidOrHeld) {
    source.sql().exec(
        "CREATE TABLE m (n INT) ENGINE=MyISAM; INSERT INTO m VALUES (1), (2);"
        "CREATE TABLE r (n INT) ENGINE=Aria; INSERT INTO r VALUES (1)");
    destination.sql().exec(
        "CREATE TABLE m (idponto INT AUTO_INCREMENT PRIMARY KEY, n INT) ENGINE=InnoDB;"
        "CREATE TABLE r (idponto INT AUTO_INCREMENT PRIMARY KEY, n INT) ENGINE=InnoDB");
    struct Case {
        bool lock;
        std::vector<std::string> logged;
        std::vector<std::string> planned;
    };
    const std::vector<Case> cases{
        {false,
         {"Origem: tabelas sem transações, lidas como estiverem quando a cópia chegar a elas: m (MyISAM), r (Aria)"},
         {"instantâneo da origem: conexões de leitura num só instante, alinhadas por LOCK TABLES ... READ",
          "  fora do instantâneo, sem transações: m (MyISAM), r (Aria)"}},
        {true,
         {"Origem: tabelas sem transações travadas para leitura até o fim da conversão: m (MyISAM), r (Aria)"},
         {"instantâneo da origem: conexões de leitura num só instante, alinhadas por LOCK TABLES ... READ",
          "  travadas para leitura até o fim da conversão, sem transações: m (MyISAM), r (Aria)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lock ? "held" : "said");
        window = ActingObserver{};
        result = conversion::RunResult{};
        destination.sql().exec("DELETE FROM a; DELETE FROM b; DELETE FROM c; DELETE FROM m; DELETE FROM r");
        options.lockSourceTables = c.lock;
        testsupport::SqlClient writer(source.port(), source.name());
        writer.exec("SET SESSION lock_wait_timeout = 1");
        std::string refused;
        window.onLine = [&](const std::string& line) {
            if (line != "Tabela: a") return;
            try {
                writer.exec("INSERT INTO m VALUES (3)");
                writer.exec("DELETE FROM m WHERE n = 3");
            } catch (const std::exception& failure) {
                refused = failure.what();
            }
        };
        run();

        EXPECT_EQ(snapshotLines(), c.logged);
        EXPECT_EQ(plannedLines(), c.planned);
        EXPECT_EQ(rows("m"), "2");
        EXPECT_EQ(rows("r"), "1");
        ASSERT_TRUE(result.snapshot);
        EXPECT_EQ(result.snapshot->consistent(), c.lock);
        if (c.lock)
            EXPECT_NE(refused.find("Lock wait timeout exceeded"), std::string::npos) << refused;
        else
            EXPECT_EQ(refused, "");
        // Held no longer than the run.
        writer.exec("INSERT INTO m VALUES (4); DELETE FROM m WHERE n = 4");
    }
}

// A table copied into itself is read, then locked for writing by the destination's link: the
// source's hold on it must be gone by then. A server that logs its sessions keeps that hold to the
// transaction's end, unless the session may stop logging (root here): an account that may not
// copies without a snapshot, and says so, rather than wait for itself.
TEST(SourceSnapshotIntoItself, ACopyIntoItselfOnAServerThatLogsItsSessionsNeverWaitsForItself) {
    testsupport::ExtraServer server({"--log-bin=conversor-bin", "--server-id=1", "--lock-wait-timeout=5"});
    testsupport::ScratchDatabase database{"empboth", server.port()};
    database.sql().exec(
        "CREATE TABLE m (idponto INT AUTO_INCREMENT PRIMARY KEY, n INT) ENGINE=MyISAM;"
        "INSERT INTO m (n) VALUES (1), (2);"
        "CREATE TABLE i (idponto INT AUTO_INCREMENT PRIMARY KEY, n INT) ENGINE=InnoDB;"
        "INSERT INTO i (n) VALUES (1)");
    const std::string user = "snap_" + database.name();
    testsupport::SqlClient admin(server.port());
    admin.exec("CREATE USER '" + user + "'@'%'");
    admin.exec("GRANT ALL ON `" + database.name() + "`.* TO '" + user + "'@'%'");
    struct Case {
        std::string user;
        conversion::SnapshotDescription::Start start;
        std::vector<std::string> logged;
    };
    const std::vector<Case> cases{
        {"root",
         conversion::SnapshotDescription::Start::Together,
         {"Origem: tabelas sem transações, lidas como estiverem quando a cópia chegar a elas: m (MyISAM)"}},
        {user,
         conversion::SnapshotDescription::Start::None,
         {"Origem: sem instantâneo da origem (origem e destino são o mesmo banco, com tabelas sem transações, e as "
          "sessões da origem gravam o log binário): cada tabela é lida como estiver quando a cópia chegar a ela"}},
    };
    long long copies = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.user);
        app::DatabaseObjects objects;
        testsupport::logIn(objects.ConexaoVelmora, server.port(), c.user, "", database.name());
        testsupport::logIn(objects.ConexaoPortaria, server.port(), c.user, "", database.name());
        ActingObserver window;
        conversion::RunResult result;
        conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window, result);
        copies *= 2;
        ASSERT_TRUE(result.snapshot);
        EXPECT_EQ(result.snapshot->start, c.start);
        std::vector<std::string> lines;
        for (const std::string& line : window.log)
            if (line.rfind("Origem: ", 0) == 0) lines.push_back(line);
        EXPECT_EQ(lines, c.logged);
        EXPECT_EQ(database.sql().rows("SELECT (SELECT COUNT(*) FROM m), (SELECT COUNT(*) FROM i)"),
                  (std::vector<Row>{Row{std::to_string(2 * copies), std::to_string(copies)}}));
    }
    admin.exec("DROP USER '" + user + "'@'%'");
}

}  // namespace
