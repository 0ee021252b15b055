// Runs that meet real faults: servers killed by their process id, links cut by the server, a user
// without the right to insert, rows larger than the server takes, values the server changes. A run
// says "OK!" only for what it did; a broken run takes back the table it was replacing. The faults
// that meet the inserts are met on both insert paths: array binding into the server as it is, and
// multi-row statements into the same server behind the face of a MySQL server.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "db/Error.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/MysqlFace.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

// Statements of a few rows and a streamed source, so that a fault lands in the middle of a table.
conversion::CopyOptions smallStatements() {
    conversion::CopyOptions options;
    options.bulk.statementRows = 63;
    options.readRows = 1000;
    options.streamAbove = 0;
    return options;
}

bool logHas(const std::vector<std::string>& log, const std::string& line) {
    return std::find(log.begin(), log.end(), line) != log.end();
}

bool logMentions(const std::vector<std::string>& log, const std::string& text) {
    return std::any_of(log.begin(), log.end(), [&](const std::string& l) { return l.find(text) != std::string::npos; });
}

class FaultyRunTest : public ::testing::Test {
protected:
    // Runs the conversion; the failure it ends with, or "" when it ran to its end.
    std::string convert(const std::string& destinationName, const std::string& sourceName,
                        const conversion::CopyOptions& options = {}) {
        try {
            conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                      observer, destinationName, sourceName, result, options);
        } catch (const db::BrokenConnection& e) {
            brokenLink = true;
            failedSide = e.side();
            return e.what();
        } catch (const db::SqlError& e) {
            failedSide = e.side();
            return e.what();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "";
    }

    void TearDown() override {
        if (face) {
            EXPECT_GT(face->greetings(), 0);  // the run did go through the face
        }
    }

    // The port the destination's link takes to serverPort: the server's own, or that of a MySQL
    // face in front of it.
    int destinationPort(int serverPort, bool mysqlFace) {
        if (!mysqlFace) return serverPort;
        face.emplace(serverPort);
        return face->port();
    }

    std::optional<testsupport::MysqlFace> face;  // outlives the links through it
    app::DatabaseObjects objects;
    testsupport::RecordingObserver observer;
    conversion::RunResult result;
    bool brokenLink = false;
    db::LinkSide failedSide = db::LinkSide::Unnamed;  // the server a failure of the run came from
};

TEST_F(FaultyRunTest, SourceLostMidRunEndsTheRunAndLeavesLaterTablesAlone) {
    testsupport::ExtraServer sourceServer;
    testsupport::ScratchDatabase source{"empsrc", sourceServer.port()};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE a (v INT); INSERT INTO a VALUES (1), (2);"
                      "CREATE TABLE b (v INT); INSERT INTO b VALUES (3);"
                      "CREATE TABLE c (v INT); INSERT INTO c VALUES (4);");
    destination.sql().exec("CREATE TABLE a (v INT); CREATE TABLE b (v INT); INSERT INTO b VALUES (30);"
                           "CREATE TABLE c (v INT); INSERT INTO c VALUES (40);");
    // The source server dies as soon as the first table is done.
    observer.onEvents = [&] {
        if (!brokenLink && logHas(observer.log, "Tabela: a OK!")) {
            brokenLink = true;
            sourceServer.kill();
        }
    };
    testsupport::logIn(objects.ConexaoVelmora, sourceServer.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    const std::string failure = convert(destination.name(), source.name());

    EXPECT_EQ(failure.rfind("Erro SQL: ", 0), 0u) << failure;
    EXPECT_EQ(failedSide, db::LinkSide::Source);
    EXPECT_FALSE(logMentions(observer.log, "NÃO ENCONTRADA"));
    EXPECT_EQ(observer.log.back(), "Tabela: a OK!");
    EXPECT_EQ(destination.sql().rows("SELECT v FROM b"), std::vector<Row>{Row{"30"}});
    EXPECT_EQ(destination.sql().rows("SELECT v FROM c"), std::vector<Row>{Row{"40"}});
    ASSERT_EQ(result.tables.size(), 2u);
    EXPECT_EQ(result.tables[1].outcome, conversion::TableOutcome::Failed);
}

// The destination server dies in the middle of a table: after a restart the table holds exactly
// the rows it had before the run, whether it was being emptied and refilled or added to.
class DestinationLostTest : public FaultyRunTest, public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(DestinationLostTest, TableIsAsItWasBeforeTheRun) {
    testsupport::ExtraServer destinationServer;
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst", destinationServer.port()};
    source.sql().exec("CREATE TABLE t (v INT, nome VARCHAR(20));"
                      "INSERT INTO t SELECT seq, CONCAT('nome ', seq) FROM seq_1_to_50000;");
    destination.sql().exec("CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, v INT, nome VARCHAR(20)) ENGINE=InnoDB;"
                           "INSERT INTO t (v, nome) VALUES (-1, 'antes'), (-2, 'antes');");
    const std::vector<Row> before = destination.sql().rows("SELECT idponto, v, nome FROM t ORDER BY idponto");
    observer.deleteTicked = std::get<0>(GetParam());
    // Killed once the rows are on their way (small statements, so that several have gone in).
    observer.onEvents = [&] {
        if (!brokenLink && observer.statuses.size() >= 3) {
            brokenLink = true;
            destinationServer.kill();
        }
    };
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destinationPort(destinationServer.port(), std::get<1>(GetParam())));
    const std::string failure = convert(destination.name(), source.name(), smallStatements());

    EXPECT_EQ(failure.rfind("Erro SQL: ", 0), 0u) << failure;
    EXPECT_EQ(failedSide, db::LinkSide::Destination);
    EXPECT_EQ(observer.log.back(), "Tabela: t");  // never "OK!", never "Registros recusados"
    destinationServer.restart();
    testsupport::SqlClient after(destinationServer.port(), destination.name());
    EXPECT_EQ(after.rows("SELECT idponto, v, nome FROM t ORDER BY idponto"), before);
}

INSTANTIATE_TEST_SUITE_P(DeleteOption, DestinationLostTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Ticked" : "Unticked") +
                                    (std::get<1>(info.param) ? "_Mysql" : "");
                         });

// A MyISAM table keeps what a copy cut short wrote: the run's result says how many rows were read
// and how many stay, whether the server killed the link or died (and came back).
class LostLinkCountsTest : public FaultyRunTest, public ::testing::WithParamInterface<bool> {};

TEST_P(LostLinkCountsTest, TellWhatWasReadAndWhatStaysInTheTable) {
    const bool serverDies = GetParam();
    testsupport::ExtraServer destinationServer;
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst", destinationServer.port()};
    source.sql().exec(
        "CREATE TABLE t (v INT, nome VARCHAR(20));"
        "INSERT INTO t SELECT seq, CONCAT('nome ', seq) FROM seq_1_to_50000;");
    destination.sql().exec(
        "CREATE TABLE t (v INT, nome VARCHAR(20)) ENGINE=MyISAM;"
        "INSERT INTO t VALUES (-1, 'antes'), (-2, 'antes');");
    const std::string checker = *destination.sql().value("SELECT connection_id()");
    observer.onEvents = [&] {
        if (brokenLink || observer.statuses.size() < 3) return;
        brokenLink = true;
        if (serverDies) {
            destinationServer.kill();
            return;
        }
        testsupport::SqlClient admin(destinationServer.port());
        for (const Row& id : admin.rows("SELECT id FROM information_schema.processlist WHERE db = '" +
                                        destination.name() + "' AND id <> connection_id() AND id <> " + checker))
            admin.exec("KILL " + *id[0]);
    };
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destinationServer.port());
    const std::string failure = convert(destination.name(), source.name(), smallStatements());

    EXPECT_FALSE(failure.empty());
    if (serverDies) destinationServer.restart();
    testsupport::SqlClient after(destinationServer.port(), destination.name());
    const long long stays = std::stoll(*after.value("SELECT COUNT(*) FROM t WHERE nome <> 'antes'"));
    ASSERT_EQ(result.tables.size(), 1u);
    const conversion::TableResult& table = result.tables[0];
    EXPECT_EQ(table.outcome, conversion::TableOutcome::Failed);
    EXPECT_GT(table.read, 0);
    EXPECT_LT(table.read, 50000);
    EXPECT_GT(stays, 0);
    EXPECT_LE(stays, table.read);
    if (serverDies) {
        // Counted where the server answered: a statement whose answer the link lost may have
        // left its rows too.
        EXPECT_GT(table.inserted, 0);
        EXPECT_LE(table.inserted, stays);
    } else {
        EXPECT_EQ(table.inserted, stays);  // counted again on a link of its own
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, LostLinkCountsTest, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "ServerDies" : "LinkKilled"); });

// The same database on both panels, the delete ticked, and the link cut during the refill: the
// rows that existed only in the program's memory are not lost, the table keeps them all.
TEST_F(FaultyRunTest, SameDatabaseRefillCutShortLosesNothing) {
    testsupport::ScratchDatabase database{"empboth"};
    database.sql().exec("CREATE TABLE t (idponto INT AUTO_INCREMENT PRIMARY KEY, v INT) ENGINE=InnoDB;"
                        "INSERT INTO t (v) SELECT seq FROM seq_1_to_50000;");
    const std::vector<Row> before = database.sql().rows("SELECT idponto, v FROM t ORDER BY idponto");
    observer.deleteTicked = true;
    const std::string checker = *database.sql().value("SELECT connection_id()");
    observer.onEvents = [&] {
        if (brokenLink || observer.statuses.size() < 3) return;
        brokenLink = true;
        // the program's links to the database go, as when the program is killed
        testsupport::SqlClient admin;
        for (const Row& id : admin.rows("SELECT id FROM information_schema.processlist WHERE db = '" +
                                        database.name() + "' AND id <> connection_id() AND id <> " + checker))
            admin.exec("KILL " + *id[0]);
    };
    testsupport::logIn(objects.ConexaoVelmora, database.port());
    testsupport::logIn(objects.ConexaoPortaria, database.port());
    const std::string failure = convert(database.name(), database.name(), smallStatements());

    EXPECT_FALSE(failure.empty());
    EXPECT_EQ(database.sql().rows("SELECT idponto, v FROM t ORDER BY idponto"), before);
}

// A user who may read and delete but not insert: no table is "OK!", the run ends with the
// server's text, and the session gets its foreign-key checks and modes back.
class NoInsertRightTest : public FaultyRunTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(NoInsertRightTest, EndsTheRunWithTheServersText) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE t (v INT); INSERT INTO t VALUES (1), (2), (3);");
    destination.sql().exec(std::string("CREATE TABLE t (v INT) ENGINE=") + GetParam() + "; INSERT INTO t VALUES (9);");
    const std::string user = "leitor_" + destination.name().substr(destination.name().find('_') + 1);
    testsupport::SqlClient admin;
    admin.exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'x'");
    admin.exec("GRANT SELECT, DELETE ON `" + destination.name() + "`.* TO '" + user + "'@'%'");
    observer.deleteTicked = true;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port(), user, "x");
    const std::string failure = convert(destination.name(), source.name());
    admin.exec("DROP USER '" + user + "'@'%'");

    EXPECT_NE(failure.find("INSERT command denied"), std::string::npos) << failure;
    EXPECT_EQ(failedSide, db::LinkSide::Destination);
    EXPECT_FALSE(logMentions(observer.log, "OK!"));
    EXPECT_FALSE(logMentions(observer.log, "Registros recusados"));
    // The delete is taken back with the table's transaction; a table without transactions keeps
    // today's behaviour and stays emptied.
    const bool transactional = std::string(GetParam()) == "InnoDB";
    EXPECT_EQ(destination.sql().rows("SELECT v FROM t"),
              transactional ? std::vector<Row>{Row{"9"}} : std::vector<Row>{});
    EXPECT_EQ(objects.ConexaoPortaria.textRows("SELECT @@session.foreign_key_checks, @@session.sql_mode = @@global.sql_mode"),
              (std::vector<Row>{Row{"1", "1"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, NoInsertRightTest, ::testing::Values("InnoDB", "MyISAM"),
                         [](const auto& info) { return std::string(info.param); });

// A row larger than the destination's max_allowed_packet would make the server drop the link: it
// is refused without being sent, and the run goes on to the next table.
class OversizedRowTest : public FaultyRunTest, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(OversizedRowTest, IsRefusedUnsentAndTheRunGoesOn) {
    testsupport::ExtraServer destinationServer;
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst", destinationServer.port()};
    testsupport::SqlClient(destinationServer.port()).exec("SET GLOBAL max_allowed_packet = 1048576");
    source.sql().exec("CREATE TABLE a (id INT, b LONGBLOB);"
                      "INSERT INTO a VALUES (1, 'x'), (2, REPEAT('z', 3 * 1024 * 1024)), (3, 'y');"
                      "CREATE TABLE b (v INT); INSERT INTO b VALUES (7), (8);");
    destination.sql().exec(std::string("CREATE TABLE a (id INT, b LONGBLOB) ENGINE=") + std::get<0>(GetParam()) +
                           "; CREATE TABLE b (v INT);");
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destinationPort(destinationServer.port(), std::get<1>(GetParam())));
    EXPECT_EQ(convert(destination.name(), source.name()), "");

    ASSERT_GE(observer.log.size(), 3u);
    const auto ok = std::find(observer.log.begin(), observer.log.end(), "Tabela: a OK!");
    ASSERT_NE(ok, observer.log.end());
    const std::string& refused = *(ok + 1);
    EXPECT_EQ(refused.rfind("Registros recusados: 1 - Registro com ", 0), 0u) << refused;
    EXPECT_NE(refused.find("max_allowed_packet = 1048576 bytes"), std::string::npos) << refused;
    EXPECT_EQ(observer.log.back(), "Tabela: b OK!");
    EXPECT_EQ(destination.sql().rows("SELECT id FROM a ORDER BY id"), (std::vector<Row>{Row{"1"}, Row{"3"}}));
    EXPECT_EQ(destination.sql().rows("SELECT v FROM b ORDER BY v"), (std::vector<Row>{Row{"7"}, Row{"8"}}));
}

// Each engine, and each through a MySQL face.
std::string engineAndPath(const ::testing::TestParamInfo<std::tuple<const char*, bool>>& info) {
    return std::string(std::get<0>(info.param)) + (std::get<1>(info.param) ? "_Mysql" : "");
}

INSTANTIATE_TEST_SUITE_P(Engines, OversizedRowTest,
                         ::testing::Combine(::testing::Values("InnoDB", "MyISAM"), ::testing::Bool()), engineAndPath);

// Values the server changed on their way in (a character the column's set lacks, a text cut to the
// column's length) are counted with the first warning's text, the same on both insert paths.
class AdjustedValuesTest : public FaultyRunTest, public ::testing::WithParamInterface<std::tuple<const char*, bool>> {};

TEST_P(AdjustedValuesTest, AreReportedAfterTheTable) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE t (nome VARCHAR(20), curto VARCHAR(40)) CHARACTER SET utf8mb4;"
                      "INSERT INTO t VALUES ('sorriso 😀', 'cabe'), ('sem nada', 'um texto longo demais para caber');");
    destination.sql().exec(std::string("CREATE TABLE t (nome VARCHAR(20) CHARACTER SET utf8mb3, curto VARCHAR(10)) ENGINE=") +
                           std::get<0>(GetParam()));
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destinationPort(destination.port(), std::get<1>(GetParam())));
    EXPECT_EQ(convert(destination.name(), source.name()), "");

    ASSERT_GE(observer.log.size(), 2u);
    EXPECT_EQ(observer.log[observer.log.size() - 2], "Tabela: t OK!");
    const std::string& adjusted = observer.log.back();
    EXPECT_EQ(adjusted.rfind("Valores ajustados pelo servidor: 2 - Incorrect string value: ", 0), 0u) << adjusted;
    EXPECT_NE(adjusted.find("for column"), std::string::npos) << adjusted;
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0].adjusted, 2);
    EXPECT_EQ(destination.sql().rows("SELECT nome, curto FROM t ORDER BY nome DESC"),
              (std::vector<Row>{Row{"sorriso ?", "cabe"}, Row{"sem nada", "um texto l"}}));
}

INSTANTIATE_TEST_SUITE_P(Engines, AdjustedValuesTest,
                         ::testing::Combine(::testing::Values("InnoDB", "MyISAM"), ::testing::Bool()), engineAndPath);

}  // namespace
