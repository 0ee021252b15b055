// A MyISAM table copied by a user without the right to LOCK TABLES: the run holds its named lock
// alone, which keeps other runs out but not other programs. When another program writes the table
// while a statement the server refused stands between its rows and the count that says how many
// of them stayed, the count cannot be this copy's: the table ends with a message that says so,
// never with a row count taken from it (a wrapped difference, or a row past the statement's end).

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <ostream>
#include <string>
#include <thread>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

struct ForeignWrite {
    const char* name;
    bool deleteTicked;
    const char* sourceRows;  // an INSERT's values; one is twice there: the key refuses the second
    const char* write;       // what the other program does as the refused statement ends
    const char* message;     // how the table ends
    long long sourceCount;
};

void PrintTo(const ForeignWrite& c, std::ostream* out) { *out << c.name; }

// Until a session of `database` is in `state`, within a generous bound; false when it never is.
bool waitForState(int port, const std::string& database, const std::string& state) {
    testsupport::SqlClient look(port);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (look.value("SELECT COUNT(*) FROM information_schema.processlist WHERE state = '" + state + "' AND db = '" +
                      database + "'") == std::optional<std::string>("0")) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

class UnlockedMyisam : public ::testing::TestWithParam<ForeignWrite> {};

TEST_P(UnlockedMyisam, ACountThatDoesNotAddUpEndsTheTableSayingSo) {
    const ForeignWrite& c = GetParam();
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec(std::string("CREATE TABLE t (v INT); INSERT INTO t VALUES ") + c.sourceRows);
    // The first statement's first row waits in its trigger for the gate, the table locked for the
    // statement meanwhile: the other program's write then queues behind it and goes in as the
    // statement ends, before the run can count.
    const std::string gate = "gate_" + destination.name();
    destination.sql().exec("CREATE TABLE t (v INT, UNIQUE KEY (v)) ENGINE=MyISAM;"
                           "INSERT INTO t VALUES (100), (101), (102);"
                           "CREATE TRIGGER held BEFORE INSERT ON t FOR EACH ROW "
                           "SET @held = IF(NEW.v = 1, GET_LOCK('" + gate + "', 300), 0)");
    const std::string user = "semlock_" + destination.name().substr(destination.name().find('_') + 1);
    testsupport::SqlClient admin;
    admin.exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'x'");
    admin.exec("GRANT SELECT, INSERT, DELETE ON `" + destination.name() + "`.* TO '" + user + "'@'%'");

    std::promise<void> gateHeld;
    bool runWaited = false, otherWaited = false;
    std::string otherFailure;
    std::thread director([&] {
        testsupport::SqlClient holder(destination.port());
        holder.exec("DO GET_LOCK('" + gate + "', 0)");
        gateHeld.set_value();
        runWaited = waitForState(destination.port(), destination.name(), "User lock");
        std::thread other([&] {
            try {
                testsupport::SqlClient program(destination.port(), destination.name());
                program.exec(std::string("LOCK TABLES t WRITE; ") + c.write + "; UNLOCK TABLES");
            } catch (const std::exception& e) {
                otherFailure = e.what();
            }
        });
        otherWaited = runWaited && waitForState(destination.port(), destination.name(), "Waiting for table metadata lock");
        holder.exec("DO RELEASE_LOCK('" + gate + "')");
        other.join();
    });
    gateHeld.get_future().wait();

    app::DatabaseObjects objects;
    testsupport::RecordingObserver observer;
    observer.deleteTicked = c.deleteTicked;
    conversion::RunResult result;
    std::string failure;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port(), user, "x");
    try {
        conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                                  destination.name(), source.name(), result);
    } catch (const std::exception& e) {
        failure = e.what();
    }
    director.join();
    admin.exec("DROP USER '" + user + "'@'%'");

    ASSERT_TRUE(runWaited);
    ASSERT_TRUE(otherWaited);
    ASSERT_EQ(otherFailure, "");
    EXPECT_EQ(failure, c.message);
    EXPECT_EQ(observer.log.back(), "Tabela: t");
    ASSERT_EQ(result.tables.size(), 1u);
    const conversion::TableResult& table = result.tables[0];
    EXPECT_EQ(table.outcome, conversion::TableOutcome::Failed);
    EXPECT_EQ(table.read, c.sourceCount);
    // What stays is what a count says: never more than the table holds, never wrapped.
    const long long inTable = std::stoll(*destination.sql().value("SELECT COUNT(*) FROM t"));
    EXPECT_GE(table.inserted, 0);
    EXPECT_LE(table.inserted, inTable);
}

INSTANTIATE_TEST_SUITE_P(
    Writes, UnlockedMyisam,
    ::testing::Values(
        // Emptied by the run: its first statement of 8 rows kept 5; with the other program's 20
        // the count is past the statement's end.
        ForeignWrite{"AnotherProgramAdds", true, "(1), (2), (3), (4), (5), (5), (7), (8), (9), (10)",
                     "INSERT INTO t VALUES (1001), (1002), (1003), (1004), (1005), (1006), (1007), (1008), (1009), "
                     "(1010), (1011), (1012), (1013), (1014), (1015), (1016), (1017), (1018), (1019), (1020)",
                     "a contagem de registros da tabela t não confere (o servidor conta 25, esta conversão esperava de 0 "
                     "a 7): outro programa gravou na tabela durante a cópia, que sem o direito de LOCK TABLES não pôde "
                     "ser reservada; a cópia da tabela parou",
                     10},
        // Added to its 3 rows: the statement kept 1, then the other program emptied the table;
        // the count is below what the run knew was there.
        ForeignWrite{"AnotherProgramDeletes", false, "(1), (1), (3), (4), (5)", "DELETE FROM t",
                     "a contagem de registros da tabela t não confere (o servidor conta 0, esta conversão esperava de 3 "
                     "a 7): outro programa gravou na tabela durante a cópia, que sem o direito de LOCK TABLES não pôde "
                     "ser reservada; a cópia da tabela parou",
                     5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
