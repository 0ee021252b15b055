// Several tables copied at once, each on a lane of its own, must leave what one lane leaves: the
// same destination, the same log (each table's lines together, in the destination's order), the
// same results. And when a run with several lanes at work is stopped, loses its destination or
// meets a silent network, every table is as it was or copied, and the result says which.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/StopRequest.h"
#include "conversion/TableCopy.h"
#include "conversion/WorkerRun.h"
#include "tests/app/HeldTable.h"
#include "tests/conversion/CopyScenarios.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TestServer.h"

namespace {

using namespace std::chrono_literals;
using testsupport::Row;

// Tables beside a scenario's, bigger than most of its own so that the lanes take them first and
// the scenario's tables are copied beside them; on both engines.
constexpr const char* kFillerSource =
    "CREATE TABLE zz1 (k INT, t VARCHAR(20)); INSERT INTO zz1 SELECT seq, CONCAT('um ', seq) FROM seq_1_to_4000;"
    "CREATE TABLE zz2 LIKE zz1; INSERT INTO zz2 SELECT k + 1, t FROM zz1;"
    "CREATE TABLE zz3 LIKE zz1; INSERT INTO zz3 SELECT k + 2, t FROM zz1 WHERE k < 2500;"
    "CREATE TABLE zz4 LIKE zz1; INSERT INTO zz4 SELECT k + 3, t FROM zz1 WHERE k < 3000;";
constexpr const char* kFillerDestination =
    "CREATE TABLE zz1 (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT, t VARCHAR(8)) ENGINE=InnoDB;"
    "CREATE TABLE zz2 (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT, t VARCHAR(20)) ENGINE=MyISAM;"
    "CREATE TABLE zz3 (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT UNIQUE, t VARCHAR(20)) ENGINE=InnoDB;"
    "CREATE TABLE zz4 (idponto INT AUTO_INCREMENT PRIMARY KEY, k INT, t VARCHAR(20)) ENGINE=MyISAM;";
const std::vector<const char*> kFillerTables = {
    "SELECT idponto, k, t FROM zz1 ORDER BY idponto", "SELECT idponto, k, t FROM zz2 ORDER BY idponto",
    "SELECT idponto, k, t FROM zz3 ORDER BY idponto", "SELECT idponto, k, t FROM zz4 ORDER BY idponto"};

struct Outcome {
    std::vector<std::string> log;
    std::string failure;
    std::vector<std::vector<Row>> tables;
    conversion::RunResult result;
};

class LanesTest : public ::testing::TestWithParam<std::tuple<copytest::Scenario, bool>> {
protected:
    Outcome copy(testsupport::ScratchDatabase& source, unsigned jobs) {
        const auto& [scenario, deleteTicked] = GetParam();
        testsupport::ScratchDatabase destination{"empdst"};
        destination.sql().exec(scenario.destination);
        destination.sql().exec(kFillerDestination);
        app::DatabaseObjects objects;
        testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
        testsupport::logIn(objects.ConexaoPortaria, destination.port(), "root", "", destination.name());
        testsupport::RecordingObserver window;
        window.deleteTicked = deleteTicked;
        Outcome outcome;
        conversion::CopyOptions options;
        options.jobs = jobs;
        options.bulk.statementRows = 63;  // several statements a table, refusals inside them
        options.readRows = 100;
        options.streamAbove = 500;  // the bigger tables streamed, the smaller read whole
        try {
            conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window,
                                       outcome.result, options);
        } catch (const std::exception& e) {
            outcome.failure = e.what();
        }
        outcome.log = window.log;
        for (const char* select : scenario.tables) outcome.tables.push_back(destination.sql().rows(select));
        if (outcome.failure.empty())
            for (const char* select : kFillerTables) outcome.tables.push_back(destination.sql().rows(select));
        return outcome;
    }
};

TEST_P(LanesTest, EightLanesLeaveWhatOneLeaves) {
    const copytest::Scenario& scenario = std::get<0>(GetParam());
    testsupport::ScratchDatabase source{"empsrc"};
    source.sql().exec(scenario.source);
    source.sql().exec(kFillerSource);
    source.sql().exec("ANALYZE TABLE zz1, zz2, zz3, zz4");  // their statistics, for the biggest first

    const Outcome one = copy(source, 1);
    const Outcome eight = copy(source, 8);
    EXPECT_EQ(one.result.lanes, 1);
    EXPECT_EQ(eight.failure, one.failure);
    ASSERT_EQ(eight.tables.size(), one.tables.size());
    for (std::size_t i = 0; i < one.tables.size(); ++i) EXPECT_EQ(eight.tables[i], one.tables[i]) << i;
    // A run that fails in a table ends the others' copies too, which one lane never began: only the
    // failure and that table are the same then.
    if (!one.failure.empty()) return;
    EXPECT_GT(eight.result.lanes, 1);
    EXPECT_EQ(eight.log, one.log);
    ASSERT_EQ(eight.result.tables.size(), one.result.tables.size());
    for (std::size_t i = 0; i < one.result.tables.size(); ++i) {
        const conversion::TableResult& a = one.result.tables[i];
        const conversion::TableResult& b = eight.result.tables[i];
        SCOPED_TRACE(a.table);
        EXPECT_EQ(b.table, a.table);
        EXPECT_EQ(b.outcome, a.outcome);
        EXPECT_EQ(b.read, a.read);
        EXPECT_EQ(b.inserted, a.inserted);
        EXPECT_EQ(b.refused, a.refused);
        EXPECT_EQ(b.firstRefusal, a.firstRefusal);
        EXPECT_EQ(b.adjusted, a.adjusted);
        EXPECT_EQ(b.missingColumns, a.missingColumns);
    }
}

INSTANTIATE_TEST_SUITE_P(Scenarios, LanesTest,
                         ::testing::Combine(::testing::ValuesIn(copytest::kScenarios), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param).name) +
                                    (std::get<1>(info.param) ? "_Delete" : "_Keep");
                         });

// An account the servers allow two connections: the run's own two are all it gets, so the lanes
// chosen shrink to one, asked or not, and the run copies every table as ever.
TEST(Lanes, AnAccountAllowedTwoConnectionsCopiesOnOneLane) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec(
        "CREATE TABLE a (k INT); INSERT INTO a SELECT seq FROM seq_1_to_3000;"
        "CREATE TABLE b (k INT); INSERT INTO b VALUES (1), (2);"
        "CREATE TABLE c (k INT); INSERT INTO c VALUES (3);");
    destination.sql().exec("CREATE TABLE a (k INT); CREATE TABLE b (k INT); CREATE TABLE c (k INT);");
    const std::string user = "duas_" + destination.name();
    testsupport::SqlClient admin;
    admin.exec("CREATE USER '" + user +
               "'@'%' IDENTIFIED BY 'x' WITH MAX_USER_CONNECTIONS 2;"
               "GRANT ALL ON `" +
               source.name() + "`.* TO '" + user +
               "'@'%';"
               "GRANT ALL ON `" +
               destination.name() + "`.* TO '" + user + "'@'%';");
    for (unsigned jobs : {0u, 8u}) {
        SCOPED_TRACE(jobs);
        destination.sql().exec("DELETE FROM a; DELETE FROM b; DELETE FROM c;");
        conversion::RunResult result;
        {
            app::DatabaseObjects objects;
            testsupport::logIn(objects.ConexaoVelmora, source.port(), user, "x", source.name());
            testsupport::logIn(objects.ConexaoPortaria, destination.port(), user, "x", destination.name());
            testsupport::RecordingObserver window;
            conversion::CopyOptions options;
            options.jobs = jobs;
            options.streamAbove = 100;  // the big table would want a stream's link, refused too
            ASSERT_NO_THROW(conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora,
                                                       objects.regional, window, result, options));
            EXPECT_NE(std::find(window.log.begin(), window.log.end(), "Tabela: c OK!"), window.log.end());
        }
        EXPECT_EQ(result.lanes, 1);
        EXPECT_EQ(destination.sql().rows("SELECT (SELECT COUNT(*) FROM a), (SELECT COUNT(*) FROM b), "
                                         "(SELECT COUNT(*) FROM c)"),
                  (std::vector<Row>{{"3000", "2", "1"}}));
    }
    admin.exec("DROP USER '" + user + "'@'%'");
}

// Every lane reads the source at the run's one moment: rows another client commits into every
// source table while two lanes are held mid-table never arrive, in the tables in work or in those
// no lane has reached yet.
TEST(Lanes, CommitsOfAnotherClientDuringTheRunNeverArriveOnAnyLane) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    const std::vector<std::string> tables = {"big1", "big2", "s1", "s2", "s3", "s4"};
    for (const std::string& table : tables) {
        const int rows = table.starts_with("big") ? 5000 : 20;
        source.sql().exec("CREATE TABLE " + table + " (k INT) ENGINE=InnoDB; INSERT INTO " + table +
                          " SELECT seq FROM seq_1_to_" + std::to_string(rows));
        destination.sql().exec("CREATE TABLE " + table + " (k INT) ENGINE=InnoDB");
    }
    source.sql().exec("ANALYZE TABLE big1, big2, s1, s2, s3, s4");
    canceltest::HeldTable held1(destination, "big1");
    canceltest::HeldTable held2(destination, "big2");
    testsupport::SqlClient writer(source.port(), source.name());
    testsupport::RecordingObserver window;
    bool written = false;
    window.onEvents = [&] {
        if (written || !held1.runWaits() || !held2.runWaits()) return;
        written = true;
        for (const std::string& table : tables) writer.exec("INSERT INTO " + table + " VALUES (-1)");
        held1.release();
        held2.release();
    };
    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
    testsupport::logIn(objects.ConexaoPortaria, destination.port(), "root", "", destination.name());
    conversion::RunResult result;
    conversion::CopyOptions options;
    options.jobs = 2;
    options.streamAbove = 100;
    conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, window, result,
                               options);

    ASSERT_TRUE(written);
    EXPECT_EQ(result.lanes, 2);
    ASSERT_TRUE(result.snapshot);
    EXPECT_TRUE(result.snapshot->consistent());
    EXPECT_EQ(result.snapshot->links, 4);  // each lane's reader and stream
    for (const std::string& table : tables) {
        SCOPED_TRACE(table);
        EXPECT_EQ(destination.sql().rows("SELECT COUNT(*), MIN(k) FROM " + table),
                  (std::vector<Row>{{table.starts_with("big") ? "5000" : "20", "1"}}));
    }
}

// ---- Faults with several lanes at work ----

enum class Fault { Stop, DestinationKilled, DestinationSilent };

struct FaultCase {
    const char* name;
    Fault fault;
};

void PrintTo(const FaultCase& fault, std::ostream* out) { *out << fault.name; }

// Two big tables held mid-copy by other clients, on two lanes, while a third lane copies the
// small ones; then the fault. Each table is copied whole or as it was, and its result says which.
class LaneFaults : public ::testing::TestWithParam<FaultCase> {};

TEST_P(LaneFaults, EveryTableIsAsItWasOrCopiedAndTheResultSaysWhich) {
    const Fault fault = GetParam().fault;
    std::optional<testsupport::ExtraServer> server;
    if (fault == Fault::DestinationKilled) server.emplace();
    const int destinationPort = server ? server->port() : testsupport::serverPort();
    testsupport::ScratchDatabase source{"empsrc"};
    std::optional<testsupport::ScratchDatabase> destination(std::in_place, "empdst", destinationPort);
    const std::vector<std::string> tables = {"big1", "big2", "s1", "s2", "s3", "s4"};
    for (const std::string& table : tables) {
        const int rows = table.starts_with("big") ? 20000 : 50;
        source.sql().exec("CREATE TABLE " + table + " (k INT, pad VARCHAR(100)); INSERT INTO " + table +
                          " SELECT seq, REPEAT('p', 100) FROM seq_1_to_" + std::to_string(rows));
        destination->sql().exec("CREATE TABLE " + table +
                                " (k INT, pad VARCHAR(100)) ENGINE=InnoDB;"
                                "INSERT INTO " +
                                table + " VALUES (-1, 'antes')");
    }
    source.sql().exec("ANALYZE TABLE big1, big2, s1, s2, s3, s4");
    std::optional<canceltest::HeldTable> held1(std::in_place, *destination, "big1");
    std::optional<canceltest::HeldTable> held2(std::in_place, *destination, "big2");
    std::optional<testsupport::LoopbackProxy> proxy;
    if (fault == Fault::DestinationSilent) proxy.emplace(destinationPort);

    conversion::RunResult result;
    testsupport::RecordingObserver observer;
    observer.deleteTicked = true;
    conversion::StopRequest stop;
    conversion::CopyOptions options;
    options.stop = &stop;
    options.jobs = 3;
    options.streamAbove = 0;
    options.watch.silence = 2s;
    bool faulted = false;
    // Both held tables wait, on two lanes: the fault comes then.
    observer.onEvents = [&] {
        if (faulted || !held1->runWaits() || !held2->runWaits()) return;
        faulted = true;
        switch (fault) {
        case Fault::Stop: stop.request(); break;
        case Fault::DestinationKilled: server->kill(); break;
        case Fault::DestinationSilent:
            proxy->goSilent();
            held1->release();
            held2->release();
            break;
        }
    };
    bool stopped = false;
    std::string failure;
    {
        app::DatabaseObjects objects;
        testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
        testsupport::logIn(objects.ConexaoPortaria, proxy ? proxy->port() : destinationPort, "root", "",
                           destination->name());
        try {
            conversion::runOnWorker(
                observer, {&objects.ConexaoPortaria, &objects.ConexaoVelmora},
                [&](conversion::RunObserver& relay) {
                    conversion::runStoppable(stop, result, [&] {
                        conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                                   relay, result, options);
                    });
                },
                &stop);
        } catch (const conversion::RunStopped&) {
            stopped = true;
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
    ASSERT_TRUE(faulted);
    EXPECT_EQ(stopped, fault == Fault::Stop) << failure;
    EXPECT_EQ(result.lanes, 3);
    if (fault == Fault::DestinationSilent) {
        EXPECT_EQ(failure, "Destino: o servidor não responde há 2 s");
    }
    if (proxy) proxy.reset();  // the run's sockets close: the server takes its transactions back
    if (server) server->restart();
    held1.reset();
    held2.reset();
    // The server may still be letting go of the run's sessions (a restarted one has none).
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (!server &&
           destination->sql().value("SELECT COUNT(*) FROM information_schema.processlist WHERE db = '" +
                                    destination->name() + "' AND id <> connection_id()") !=
               std::optional<std::string>("0") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    testsupport::SqlClient after(destinationPort, destination->name());

    ASSERT_EQ(result.tables.size(), tables.size());
    for (std::size_t i = 0; i < tables.size(); ++i) {
        const conversion::TableResult& table = result.tables[i];
        SCOPED_TRACE(table.table);
        EXPECT_EQ(table.table, tables[i]);
        const auto rows = after.rows("SELECT COUNT(*), MIN(k) FROM " + table.table);
        const bool logged = std::find(observer.log.begin(), observer.log.end(), "Tabela: " + table.table + " OK!") !=
                            observer.log.end();
        if (table.table.starts_with("big")) {
            // In work as the fault came: taken back.
            EXPECT_EQ(table.outcome,
                      stopped ? conversion::TableOutcome::Interrupted : conversion::TableOutcome::Failed);
        }
        if (table.outcome == conversion::TableOutcome::InDoubt) {
            // A commit whose answer the fault took: either way, and said so.
            EXPECT_NE(std::find(observer.log.begin(), observer.log.end(),
                                "não foi possível confirmar se a tabela " + table.table + " foi gravada"),
                      observer.log.end());
            EXPECT_TRUE(rows == (std::vector<Row>{{"50", "1"}}) || rows == (std::vector<Row>{{"1", "-1"}}));
        } else if (table.outcome == conversion::TableOutcome::Copied) {
            EXPECT_EQ(rows, (std::vector<Row>{{table.table.starts_with("big") ? "20000" : "50", "1"}}));
            EXPECT_TRUE(logged);
        } else {
            EXPECT_TRUE(table.outcome == conversion::TableOutcome::NotStarted ||
                        table.outcome == conversion::TableOutcome::Interrupted ||
                        table.outcome == conversion::TableOutcome::Failed)
                << conversion::outcomeName(table.outcome);
            EXPECT_EQ(rows, (std::vector<Row>{{"1", "-1"}}));
            EXPECT_FALSE(logged);
        }
    }
    destination.reset();
}

INSTANTIATE_TEST_SUITE_P(Faults, LaneFaults,
                         ::testing::Values(FaultCase{"Stop", Fault::Stop},
                                           FaultCase{"DestinationKilled", Fault::DestinationKilled},
                                           FaultCase{"DestinationSilent", Fault::DestinationSilent}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
