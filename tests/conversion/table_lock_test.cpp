// Runs at once on a table without transactions: each holds the table from before its delete to after
// its last insert, so the second waits and then replaces what the first wrote; a lock that is not
// given in time ends the run with the error.

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <string>
#include <thread>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

constexpr int kRows = 3000;

// One run of its own: its links, its observer ("Apagar dados ao importar" ticked), its failure.
struct OwnRun {
    app::DatabaseObjects objects;
    testsupport::RecordingObserver observer;
    conversion::RunResult result;
    std::string failure;

    void convert(int port, const std::string& destination, const std::string& source,
                 const conversion::CopyOptions& options) {
        observer.deleteTicked = true;
        try {
            testsupport::logIn(objects.ConexaoVelmora, port);
            testsupport::logIn(objects.ConexaoPortaria, port);
            conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                      observer, destination, source, result, options);
        } catch (const std::exception& e) {
            failure = e.what();
        }
    }
};

// Waits until `count` links of the database are held in a lock wait; false after 30 seconds.
bool lockWaiters(testsupport::SqlClient& client, const std::string& database, int count) {
    for (int i = 0; i < 300; ++i) {
        const auto waiting = client.value(
            "select count(*) from information_schema.processlist where db = '" + database +
            "' and command <> 'Sleep' and (state like '%lock%' or state = 'User lock')");
        if (waiting && std::stoi(*waiting) >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

class TwoRunsTest : public ::testing::TestWithParam<bool> {};

TEST_P(TwoRunsTest, TheSecondRunWaitsAndReplacesTheTableSoEachRowIsThereOnce) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("create table t (id int primary key, nome varchar(20)); "
                      "insert into t select seq, concat('nome ', seq) from seq_1_to_" + std::to_string(kRows));
    destination.sql().exec("create table t (id int, nome varchar(20)) engine=MyISAM; "
                           "insert into t values (-1, 'antigo'), (-2, 'antigo')");
    conversion::CopyOptions options;
    options.oneInsertPerRow = GetParam();

    // A reader holds the table while both runs start, so both reach it before either is done.
    testsupport::SqlClient reader(destination.port(), destination.name());
    reader.exec("lock tables t read");
    OwnRun first, second;
    std::thread a([&] { first.convert(destination.port(), destination.name(), source.name(), options); });
    std::thread b([&] { second.convert(destination.port(), destination.name(), source.name(), options); });
    const bool bothWaited = lockWaiters(destination.sql(), destination.name(), 2);
    reader.exec("unlock tables");
    a.join();
    b.join();

    EXPECT_TRUE(bothWaited);
    EXPECT_EQ(first.failure, "");
    EXPECT_EQ(second.failure, "");
    EXPECT_EQ(destination.sql().value("select count(*) from t"), std::to_string(kRows));
    EXPECT_EQ(destination.sql().value("select count(distinct id) from t where id > 0"), std::to_string(kRows));
    EXPECT_EQ(destination.sql().value("select md5(group_concat(id, nome order by id)) from t"),
              source.sql().value("select md5(group_concat(id, nome order by id)) from t"));
}

INSTANTIATE_TEST_SUITE_P(Paths, TwoRunsTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("OneInsertPerRow") : std::string("ArrayBound");
                         });

// The run waits as long as the server's lock_wait_timeout allows, then ends with the error, having
// deleted and written nothing.
TEST(TableLockTimeout, ALockNotGivenInTimeEndsTheRunAndLeavesTheTableAsItWas) {
    testsupport::ExtraServer server({"--lock-wait-timeout=1"});
    testsupport::ScratchDatabase source{"empsrc", server.port()};
    testsupport::ScratchDatabase destination{"empdst", server.port()};
    source.sql().exec("create table t (id int); insert into t values (1), (2)");
    destination.sql().exec("create table t (id int) engine=MyISAM; insert into t values (7)");

    struct Holder {
        const char* what;
        std::string statement;  // on a client of its own, before the run
        std::string failure;    // the start of the run's error
    };
    const Holder holders[] = {
        {"another client's table lock", "lock tables t read", "Erro SQL: Lock wait timeout exceeded"},
        {"another run's hold on the table",
         "do get_lock(concat('conversor:', sha1(concat(database(), '.', 't'))), 0)",
         "Erro SQL: a tabela t está sendo gravada por outra conversão e o tempo de espera se esgotou"},
    };
    for (const Holder& holder : holders) {
        SCOPED_TRACE(holder.what);
        testsupport::SqlClient other(server.port(), destination.name());
        other.exec(holder.statement);
        OwnRun run;
        run.convert(server.port(), destination.name(), source.name(), {});
        EXPECT_EQ(run.failure.rfind(holder.failure, 0), 0u) << run.failure;
        ASSERT_EQ(run.result.tables.size(), 1u);
        EXPECT_EQ(run.result.tables[0].outcome, conversion::TableOutcome::Failed);
        EXPECT_EQ(destination.sql().rows("select id from t"), (std::vector<testsupport::Row>{{"7"}}));
    }
}

}  // namespace
