// A big table's row count runs on the query's link, which the stream leaves idle, while the copy
// reads. A stop while that count waits for another client's lock (here a user lock its rows' filter
// takes) interrupts it as every other statement of the run: neither waiting for the count nor
// letting it go holds the stop.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>

#include "app/DatabaseObjects.h"
#include "conversion/ServerMonitor.h"
#include "conversion/SourceTable.h"
#include "conversion/StopRequest.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

TEST(StoppedCount, AStopEndsACountHeldByAnotherClientsLock) {
    testsupport::ScratchDatabase source{"empsrc"};
    const std::string gate = "count_" + source.name();
    // Counting the view's rows takes the user lock for each of them; its columns alone do not.
    source.sql().exec("create table base (id int); insert into base select seq from seq_1_to_100;"
                      "create view t as select id from base where get_lock('" + gate + "', 86400) >= 0");
    testsupport::SqlClient holder(source.port());
    holder.exec("do get_lock('" + gate + "', 0)");

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
    testsupport::RecordingObserver observer;
    conversion::StopRequest stop;
    {
        conversion::ServerMonitor monitor(objects.ConexaoVelmora, observer, {}, {"Origem", true}, &stop);
        {
            // Called big by its estimate: its columns opened, its count started on the query's link.
            conversion::OpenedSource opened =
                conversion::openSourceTable(objects.tbParadox, "t", false, 10, 100000);
            ASSERT_TRUE(opened.streamed);
            testsupport::SqlClient look(source.port());
            while (look.value("select count(*) from information_schema.processlist where state = 'User lock' "
                              "and db = '" + source.name() + "'") == std::optional<std::string>("0"))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(opened.total.ifKnown(), std::nullopt);
            stop.request();
            EXPECT_THROW(opened.total.wait(&stop), conversion::RunStopped);
        }  // the count's thread is over here: its statement was interrupted
    }
    testsupport::SqlClient look(source.port());
    EXPECT_EQ(look.value("select count(*) from information_schema.processlist where state = 'User lock'"
                         " and db = '" + source.name() + "'"),
              std::optional<std::string>("0"));
    holder.exec("do release_lock('" + gate + "')");
}

// A table that fails on the destination side while its source is still being counted lets the
// count go: its statement is interrupted on the server (not its link cut: the query's link serves
// the next table), without waiting for the lock the count waits for.
TEST(StoppedCount, ACountNobodyWaitsForIsInterrupted) {
    testsupport::ScratchDatabase source{"empsrc"};
    const std::string gate = "abandoned_" + source.name();
    source.sql().exec(
        "create table base (id int); insert into base select seq from seq_1_to_100;"
        "create view t as select id from base where get_lock('" +
        gate + "', 86400) >= 0");
    testsupport::SqlClient holder(source.port());
    holder.exec("do get_lock('" + gate + "', 0)");
    auto countsWaiting = [&] {
        return *holder.value(
            "select count(*) from information_schema.processlist where state = 'User lock' "
            "and db = '" +
            source.name() + "'");
    };

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
    testsupport::RecordingObserver observer;
    conversion::StopRequest stop;
    conversion::ServerMonitor monitor(objects.ConexaoVelmora, observer, {}, {"Origem", true}, &stop);
    {
        conversion::OpenedSource opened = conversion::openSourceTable(objects.tbParadox, "t", false, 10, 100000);
        ASSERT_TRUE(opened.streamed);
        while (countsWaiting() == "0") std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }  // as a table's failure leaves it, nobody waiting for its count
    EXPECT_EQ(countsWaiting(), "0");
    EXPECT_FALSE(stop.requested());
    objects.tbParadox.open("select count(*) from base");
    EXPECT_EQ(objects.tbParadox.field(0).asText(), "100");
    holder.exec("do release_lock('" + gate + "')");
}

}  // namespace
