// A stop asked while a statement of the run waits on the server: the statement is interrupted and
// the run ends as stopped, the table in work marked interrupted, on the destination's link (its
// delete) and on the source's (its count).

#include <gtest/gtest.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "conversion/StopRequest.h"
#include "conversion/WorkerRun.h"
#include "tests/app/HeldTable.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

// Which database's table t another client locks, and so which link of the run is left waiting: the
// destination, where the delete waits, or the source, where the count's select waits.
struct WaitingLink {
    const char* name;
    bool onDestination;
};

// Lets gtest print the parameter by its name instead of its bytes.
void PrintTo(const WaitingLink& link, std::ostream* out) { *out << link.name; }

class CancelRun : public ::testing::TestWithParam<WaitingLink> {};

TEST_P(CancelRun, StopInterruptsTheWaitingStatementAndEndsTheRunAsStopped) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("create table t (id int) engine=InnoDB; insert into t values (1), (2), (3)");
    destination.sql().exec("create table t (id int) engine=InnoDB; insert into t values (9)");
    // Only this database's table is locked, so only one of the two links blocks.
    testsupport::ScratchDatabase& held = GetParam().onDestination ? destination : source;
    // Another client's lock: the run's statement would wait for it for as long as the server allows
    // (a day), so only the interruption ends the wait within the test.
    testsupport::SqlClient holder(held.port(), held.name());
    // The write lock is held until the unlock near the end, so the run's first statement on t in
    // this database waits for the metadata lock.
    holder.exec("lock tables t write");

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    testsupport::RecordingObserver observer;
    observer.deleteTicked = true;
    conversion::RunResult result;
    conversion::StopRequest stop;
    conversion::CopyOptions options;
    options.stop = &stop;

    // Polls the process list every 20 ms until a session in the held database waits for the
    // metadata lock. The wait is matched against canceltest::kCopyStatements on the destination
    // and against a select on the source, and value reads "0" while none waits.
    std::thread asker([&] {
        testsupport::SqlClient look(held.port());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline &&
               look.value("select count(*) from information_schema.processlist "
                          "where state = 'Waiting for table metadata lock' and db = '" + held.name() + "' and " +
                          (GetParam().onDestination ? std::string(canceltest::kCopyStatements) : "info like 'select%'")) ==
                   std::optional<std::string>("0"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Asked after the loop whether a waiting statement was seen or the 120 seconds ran out, so
        // the run is always stopped and the test cannot hang on the lock.
        stop.request();
    });
    bool stopped = false;
    try {
        // The stop must come out of runOnWorker as RunStopped; any other exception escapes and
        // fails the test.
        conversion::runOnWorker(
            observer, {&objects.ConexaoPortaria, &objects.ConexaoVelmora},
            [&](conversion::RunObserver& relay) {
                conversion::runStoppable(stop, result, [&] {
                    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, relay,
                                              destination.name(), source.name(), result, options);
                });
            },
            &stop);
    } catch (const conversion::RunStopped& e) {
        stopped = true;
        EXPECT_STREQ(e.what(), "Conversão interrompida.");
    }
    // Joined before the checks because the thread captures the stop and the held database by
    // reference.
    asker.join();

    EXPECT_TRUE(stopped);
    // Only the table in work is recorded, and it is marked interrupted, not failed or finished.
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0].table, "t");
    EXPECT_EQ(result.tables[0].outcome, conversion::TableOutcome::Interrupted);
    // The lock is released first, because reading t from another session while the write lock is
    // held would itself wait.
    holder.exec("unlock tables");
    // In both cases the destination keeps only its earlier row 9: neither the delete nor any
    // insert took effect.
    EXPECT_EQ(destination.sql().rows("select id from t"), (std::vector<testsupport::Row>{{"9"}}));
}

// A stop mid-table, its row 3000's insert held by another client's user lock: the result counts the
// rows read up to it and the rows that stay, none with a transaction, those before it without.
class CancelRunCounts : public ::testing::TestWithParam<const char*> {};

TEST_P(CancelRunCounts, TellWhatWasReadAndWhatStays) {
    const bool transactional = std::string(GetParam()) == "InnoDB";
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    // The source ids run 1 to 5000, so the held row 3000 falls mid-table.
    source.sql().exec("create table t (id int); insert into t select seq from seq_1_to_5000");
    const std::string gate = "gate_" + destination.name();
    // The row -1 is excluded later by id > 0. The trigger makes the insert of id 3000 wait on the
    // gate lock for up to a day, and the gate is named after this scratch database.
    destination.sql().exec(std::string("create table t (id int) engine=") + GetParam() +
                           "; insert into t values (-1);"
                           "create trigger held before insert on t for each row "
                           "if new.id = 3000 then set @held = get_lock('" +
                           gate + "', 86400); end if");
    testsupport::SqlClient holder(destination.port());
    // Taken with no wait before the run starts; otherwise the trigger would get the lock and
    // nothing would be held.
    holder.exec("do get_lock('" + gate + "', 0)");

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    testsupport::RecordingObserver observer;
    conversion::RunResult result;
    conversion::StopRequest stop;
    conversion::CopyOptions options;
    options.stop = &stop;
    // Waits for the held insert to show as 'User lock' in this database, then asks for the stop,
    // or asks after 120 seconds at the latest.
    std::thread asker([&] {
        testsupport::SqlClient look(destination.port());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline &&
               look.value("select count(*) from information_schema.processlist where state = 'User lock' and db = '" +
                          destination.name() + "'") == std::optional<std::string>("0"))
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        stop.request();
    });
    EXPECT_THROW(conversion::runOnWorker(
                     observer, {&objects.ConexaoPortaria, &objects.ConexaoVelmora},
                     [&](conversion::RunObserver& relay) {
                         conversion::runStoppable(stop, result, [&] {
                             conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora,
                                                       objects.regional, relay, destination.name(), source.name(),
                                                       result, options);
                         });
                     },
                     &stop),
                 conversion::RunStopped);
    asker.join();
    // Released only after the run has ended, once the interrupted insert has given up waiting for
    // the lock.
    holder.exec("do release_lock('" + gate + "')");

    ASSERT_EQ(result.tables.size(), 1u);
    const conversion::TableResult& table = result.tables[0];
    EXPECT_EQ(table.outcome, conversion::TableOutcome::Interrupted);
    // At least rows 1 to 3000 were read when the stop came, and rows read ahead may count too.
    EXPECT_GE(table.read, 3000);
    const long long stays = std::stoll(*destination.sql().value("select count(*) from t where id > 0"));
    // InnoDB keeps none of the copied rows, as the transaction is undone. MyISAM keeps ids 1 to
    // 2999, the rows before the held 3000.
    EXPECT_EQ(stays, transactional ? 0 : 2999);
    // The result's inserted count must match what really stays, for example 2999 with MyISAM and 0
    // with InnoDB.
    EXPECT_EQ(table.inserted, stays);
}

// Runs the counts test once per engine, named after the engine.
INSTANTIATE_TEST_SUITE_P(Engines, CancelRunCounts, ::testing::Values("InnoDB", "MyISAM"),
                         [](const auto& info) { return std::string(info.param); });

// Runs the stop test once per waiting link, named Destination and Source.
INSTANTIATE_TEST_SUITE_P(Links, CancelRun,
                         ::testing::Values(WaitingLink{"Destination", true}, WaitingLink{"Source", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
