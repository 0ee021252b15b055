// A network that goes silent mid-table while both sockets stay open (a loopback proxy that stops
// forwarding): the run ends once the silence outlasts its bound, naming the side, or at once on a
// stop; either way the transactional table is as it was before the run.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <ostream>
#include <string>

#include "app/DatabaseObjects.h"
#include "conversion/ConversionRun.h"
#include "conversion/StopRequest.h"
#include "conversion/WorkerRun.h"
#include "tests/app/HeldTable.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TestServer.h"

namespace {

using namespace std::chrono_literals;

struct Silence {
    const char* name;
    bool onDestination;  // the destination's links go through the proxy, else the source's
    bool stopped;        // a stop comes with the silence
};

void PrintTo(const Silence& silence, std::ostream* out) { *out << silence.name; }

// Until the server has let go of every link of the run on `database` but the looker's own.
void waitForTheRunsLinksToGo(testsupport::ScratchDatabase& database) {
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (database.sql().value("select count(*) from information_schema.processlist where db = '" + database.name() +
                                "' and id <> connection_id()") != std::optional<std::string>("0") &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
}

class SilentNetwork : public ::testing::TestWithParam<Silence> {};

TEST_P(SilentNetwork, TheRunEndsNamingTheSideWithTheTableAsItWas) {
    const Silence& silence = GetParam();
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    // More rows than the read ahead and the sockets' buffers hold together.
    source.sql().exec("create table t (id int, pad varchar(200)); "
                      "insert into t select seq, repeat('x', 200) from seq_1_to_100000");
    destination.sql().exec("create table t (id int, pad varchar(200)) engine=InnoDB; insert into t values (-1, 'antigo')");
    // The run waits mid-table for another client; the network goes silent then, and the holder lets go.
    canceltest::HeldTable held(destination, "t");
    std::optional<testsupport::LoopbackProxy> proxy(std::in_place);

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, silence.onDestination ? source.port() : proxy->port());
    testsupport::logIn(objects.ConexaoPortaria, silence.onDestination ? proxy->port() : destination.port());
    testsupport::RecordingObserver observer;
    observer.deleteTicked = true;
    conversion::RunResult result;
    conversion::StopRequest stop;
    conversion::CopyOptions options;
    options.stop = &stop;
    options.streamAbove = 0;
    // With a stop, a bound the test never reaches: the stop ends the run.
    options.watch.silence = silence.stopped ? 600s : 2s;
    bool silenced = false;
    observer.onEvents = [&] {
        if (silenced || !held.runWaits()) return;
        proxy->goSilent();
        held.release();
        silenced = true;
        if (silence.stopped) stop.request();
    };
    bool stopped = false;
    std::string failure;
    try {
        conversion::runOnWorker(
            observer, {&objects.ConexaoPortaria, &objects.ConexaoVelmora},
            [&](conversion::RunObserver& relay) {
                conversion::runStoppable(stop, result, [&] {
                    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, relay,
                                              destination.name(), source.name(), result, options);
                });
            },
            &stop);
    } catch (const conversion::RunStopped&) {
        stopped = true;
    } catch (const std::exception& e) {
        failure = e.what();
    }

    ASSERT_TRUE(silenced);
    EXPECT_EQ(stopped, silence.stopped) << failure;
    if (!silence.stopped) {
        EXPECT_EQ(failure, std::string(silence.onDestination ? "Destino" : "Origem") + ": o servidor não responde há 2 s");
    }
    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0].outcome,
              silence.stopped ? conversion::TableOutcome::Interrupted : conversion::TableOutcome::Failed);
    // The proxy's sockets close with it: the server notices, and takes the run's transaction back.
    objects.ConexaoPortaria.disconnect();
    objects.ConexaoVelmora.disconnect();
    proxy.reset();
    waitForTheRunsLinksToGo(destination);

    EXPECT_EQ(destination.sql().rows("select id, pad from t"), (std::vector<testsupport::Row>{{"-1", "antigo"}}));
}

INSTANTIATE_TEST_SUITE_P(Sides, SilentNetwork,
                         ::testing::Values(Silence{"DestinationSilent", true, false},
                                           Silence{"SourceSilent", false, false},
                                           Silence{"DestinationSilentThenStopped", true, true},
                                           Silence{"SourceSilentThenStopped", false, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// A server that is slow but alive is no silent network: a statement waiting for another client's
// lock much longer than the bound moves no byte, and the run waits on, showing the wait.
TEST(SilentNetworkBusyServer, ALockWaitLongerThanTheBoundIsWaitedOnAndShown) {
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("create table t (id int); insert into t values (1), (2), (3)");
    destination.sql().exec("create table t (id int) engine=InnoDB");
    canceltest::HeldTable held(destination, "t");

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    testsupport::RecordingObserver observer;
    conversion::RunResult result;
    conversion::CopyOptions options;
    options.watch = {1s, 200ms, 1s};
    // The holder lets go once the server has counted the wait at three times the bound.
    testsupport::SqlClient look(destination.port());
    bool released = false;
    observer.onEvents = [&] {
        if (released || look.value("select count(*) from information_schema.processlist where state = "
                                   "'Waiting for table metadata lock' and time >= 3 and db = '" +
                                   destination.name() + "'") == std::optional<std::string>("0"))
            return;
        held.release();
        released = true;
    };
    conversion::runOnWorker(observer, {&objects.ConexaoPortaria, &objects.ConexaoVelmora},
                            [&](conversion::RunObserver& relay) {
                                conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora,
                                                          objects.regional, relay, destination.name(), source.name(),
                                                          result, options);
                            });

    EXPECT_TRUE(released);
    EXPECT_NE(std::find(observer.serverStates.begin(), observer.serverStates.end(),
                        "Destino: Waiting for table metadata lock"),
              observer.serverStates.end());
    EXPECT_EQ(observer.log.back(), "Tabela: t OK!");
    EXPECT_EQ(destination.sql().value("select group_concat(id order by id) from t"), "1,2,3");
}

}  // namespace
