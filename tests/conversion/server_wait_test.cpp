// A run whose statement waits on the server says what the server is doing for it, asked on a link of
// its own: here another client's table lock, on the destination's table or on the source's.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "conversion/WorkerRun.h"
#include "tests/app/HeldTable.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using namespace std::chrono_literals;

struct HeldTable {
    const char* name;
    bool onDestination;
};

void PrintTo(const HeldTable& held, std::ostream* out) { *out << held.name; }

class ServerWaitTest : public ::testing::TestWithParam<HeldTable> {};

TEST_P(ServerWaitTest, TheServersStateForTheWaitingStatementIsToldUntilItIsOver) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("create table t (id int) engine=MyISAM; insert into t values (1), (2), (3)");
    destination.sql().exec("create table t (id int) engine=MyISAM");
    testsupport::ScratchDatabase& held = GetParam().onDestination ? destination : source;
    testsupport::SqlClient holder(held.port(), held.name());
    holder.exec("lock tables t write");

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    testsupport::RecordingObserver observer;
    conversion::RunResult result;
    conversion::CopyOptions options;
    options.watch = {1s, 200ms};
    // The other client lets go once the run has told what the server says (or after a while, so
    // that a run that says nothing still ends).
    const auto started = std::chrono::steady_clock::now();
    bool released = false;
    observer.onEvents = [&] {
        if (released || (observer.serverStates.empty() && std::chrono::steady_clock::now() - started < 60s)) return;
        holder.exec("unlock tables");
        released = true;
    };
    conversion::runOnWorker(observer, {&objects.ConexaoPortaria, &objects.ConexaoVelmora}, [&](conversion::RunObserver& relay) {
        conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional,
                                  relay, destination.name(), source.name(), result, options);
    });

    ASSERT_FALSE(observer.serverStates.empty());
    EXPECT_EQ(observer.serverStates.front(),
              std::string(GetParam().onDestination ? "Destino" : "Origem") + ": Waiting for table metadata lock");
    EXPECT_EQ(observer.serverStates.back(), "");  // and its end
    EXPECT_EQ(observer.log.back(), "Tabela: t OK!");
    EXPECT_EQ(destination.sql().value("select group_concat(id order by id) from t"), "1,2,3");
    if (GetParam().onDestination) {  // the wait is the copy's hold on the table, and shows as a step
        EXPECT_NE(std::find(observer.steps.begin(), observer.steps.end(), "+Aguardando a tabela: t"),
                  observer.steps.end());
    }
}

// The destination waits mid-table while the source has more rows on their way: the source's
// statement sends them as fast as the copy takes them, which is no wait, and the server says so
// ("Writing to net") for as long as the destination waits. Only the destination's wait is told.
TEST(ServerWaitStreaming, TheSourceSendingItsRowsIsNoWait) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    // More rows than the read ahead and the link's buffers hold together.
    source.sql().exec(
        "create table t (id int, pad varchar(200)); "
        "insert into t select seq, repeat('x', 200) from seq_1_to_100000");
    destination.sql().exec("create table t (id int, pad varchar(200)) engine=InnoDB");
    canceltest::HeldTable held(destination, "t");

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    testsupport::RecordingObserver observer;
    conversion::RunResult result;
    conversion::CopyOptions options;
    options.watch = {1s, 200ms};
    options.streamAbove = 0;
    // The holder lets go once the source's statement has sent what it could for a while and the
    // destination's wait was told (or after a while, so that a run that says nothing still ends).
    testsupport::SqlClient look(source.port());
    const auto started = std::chrono::steady_clock::now();
    bool streamed = false, released = false;
    observer.onEvents = [&] {
        if (released) return;
        streamed =
            streamed || look.value("select count(*) from information_schema.processlist where db = '" + source.name() +
                                   "' and state in ('Writing to net', 'Sending data', "
                                   "'Sending to client') and time >= 3") != std::optional<std::string>("0");
        const bool told = std::find(observer.serverStates.begin(), observer.serverStates.end(),
                                    "Destino: Waiting for table metadata lock") != observer.serverStates.end();
        if (!(streamed && told) && std::chrono::steady_clock::now() - started < 60s) return;
        held.release();
        released = true;
    };
    conversion::runOnWorker(
        observer, {&objects.ConexaoPortaria, &objects.ConexaoVelmora}, [&](conversion::RunObserver& relay) {
            conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, relay,
                                      destination.name(), source.name(), result, options);
        });

    EXPECT_TRUE(streamed);
    EXPECT_NE(std::find(observer.serverStates.begin(), observer.serverStates.end(),
                        "Destino: Waiting for table metadata lock"),
              observer.serverStates.end());
    for (const std::string& state : observer.serverStates)
        EXPECT_EQ(state.rfind("Origem", 0), std::string::npos) << state;
    EXPECT_EQ(observer.log.back(), "Tabela: t OK!");
    EXPECT_EQ(destination.sql().value("select count(*) from t"), "100000");
}

INSTANTIATE_TEST_SUITE_P(Tables, ServerWaitTest,
                         ::testing::Values(HeldTable{"Destination", true}, HeldTable{"Source", false}),
                         [](const ::testing::TestParamInfo<HeldTable>& info) { return std::string(info.param.name); });

}  // namespace
