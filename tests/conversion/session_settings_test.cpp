// The run changes the destination session's settings (foreign-key checks off, relaxed modes, room
// for every warning, UTC while a table's instants travel) and gives the session its own back,
// whichever they were and however the run ends: copied, failed on the server, or stopped mid-table.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "app/DatabaseObjects.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "conversion/SessionSettings.h"
#include "conversion/StopRequest.h"
#include "conversion/TableCopy.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/TestServer.h"

namespace {

using testsupport::Row;

// The three ways the run can end, each brought about by how the test sets up the destination:
// Copied needs nothing extra, Failed logs in with an account that may not insert, and Stopped
// blocks row 3000's insert behind a user lock.
enum class RunEnd { Copied, Failed, Stopped };

// One run's parameters: the four strings are the destination session's own settings, put in place
// before the run and expected back unchanged after it.
struct SessionCase {
    const char* name;
    RunEnd end;
    const char* keyChecks;
    const char* modes;
    const char* zone;
    const char* maxErrors;
};

void PrintTo(const SessionCase& c, std::ostream* out) { *out << c.name; }

// Each end is paired with foreign-key checks both off and on, so putting that setting back is
// checked from either starting value.
const SessionCase kCases[] = {
    {"CopiedKeyChecksOff", RunEnd::Copied, "0", "ANSI_QUOTES,STRICT_ALL_TABLES", "-05:00", "10"},
    {"CopiedKeyChecksOn", RunEnd::Copied, "1", "", "+09:30", "100"},
    {"FailedKeyChecksOff", RunEnd::Failed, "0", "ANSI_QUOTES,STRICT_ALL_TABLES", "-05:00", "10"},
    {"FailedKeyChecksOn", RunEnd::Failed, "1", "NO_ZERO_DATE,TRADITIONAL", "SYSTEM", "64"},
    {"StoppedKeyChecksOff", RunEnd::Stopped, "0", "ANSI_QUOTES,STRICT_ALL_TABLES", "-05:00", "10"},
    {"StoppedKeyChecksOn", RunEnd::Stopped, "1", "NO_ZERO_DATE,TRADITIONAL", "+09:30", "64"},
};

// Reads one row whose four columns follow the order of keyChecks, modes, zone and maxErrors, so
// before[0][0] is the key checks and before[0][2] the time zone.
const char* const kSettings =
    "select @@session.foreign_key_checks, @@session.sql_mode, @@session.time_zone, @@session.max_error_count";

class ConversionSessionSettings : public ::testing::TestWithParam<SessionCase> {};

TEST_P(ConversionSessionSettings, AreGivenBackAsTheSessionHadThem) {
    const SessionCase& c = GetParam();
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    // TIMESTAMP on both sides: the table is copied with the session on UTC.
    source.sql().exec(
        "create table t (id int, em timestamp null); "
        "insert into t select seq, from_unixtime(1700000000 + seq) from seq_1_to_5000");
    destination.sql().exec("create table t (id int, em timestamp null) engine=InnoDB");

    app::DatabaseObjects objects;
    testsupport::logIn(objects.ConexaoVelmora, source.port(), "root", "", source.name());
    testsupport::SqlClient admin;
    // Takes the part of the database name after its first '_', so "empdst_7" gives "sessao_7";
    // with no '_', find returns npos, npos + 1 wraps to 0, and the whole name is used.
    const std::string user = "sessao_" + destination.name().substr(destination.name().find('_') + 1);
    if (c.end == RunEnd::Failed) {
        // May read and delete, not insert: the copy fails on the server while the session is on UTC.
        admin.exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'x'");
        // With no INSERT right, the failure comes from the copy's inserts, after the run has
        // already changed the session's settings.
        admin.exec("GRANT SELECT, DELETE ON `" + destination.name() + "`.* TO '" + user + "'@'%'");
        testsupport::logIn(objects.ConexaoPortaria, destination.port(), user, "x", destination.name());
    } else {
        testsupport::logIn(objects.ConexaoPortaria, destination.port(), "root", "", destination.name());
    }
    // The lock name carries the database name, so two scratch databases never contend for the same
    // gate.
    const std::string gate = "gate_" + destination.name();
    std::optional<testsupport::SqlClient> holder;
    if (c.end == RunEnd::Stopped) {
        // Row 3000's insert waits for another client's lock until the stop interrupts it.
        destination.sql().exec("create trigger held before insert on t for each row if new.id = 3000 then "
                               "set @held = get_lock('" + gate + "', 86400); end if");
        // The holder must own the lock before the run reaches row 3000; otherwise the trigger's
        // get_lock would succeed at once. Its timeout of 0 keeps the holder itself from waiting.
        holder.emplace(destination.port());
        holder->exec("do get_lock('" + gate + "', 0)");
    }
    // Key checks and the error count go in unquoted as numbers; modes and zone go in quoted as
    // strings.
    objects.ConexaoPortaria.executeStatement(std::string("set session foreign_key_checks = ") + c.keyChecks +
                                             ", sql_mode = '" + c.modes + "', time_zone = '" + c.zone +
                                             "', max_error_count = " + c.maxErrors);
    // The baseline is what the server reports, not the case's strings, because the server may
    // expand a mode such as TRADITIONAL into several modes. Only the key checks and the zone are
    // compared to the case directly.
    const auto before = objects.ConexaoPortaria.textRows(kSettings);
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before[0][0], std::optional<std::string>(c.keyChecks));
    ASSERT_EQ(before[0][2], std::optional<std::string>(c.zone));

    testsupport::RecordingObserver observer;
    observer.deleteTicked = true;
    conversion::RunResult result;
    conversion::StopRequest stop;
    conversion::CopyOptions options;
    options.stop = &stop;
    std::thread asker;
    // Polls every 20 ms until some destination session shows 'User lock', meaning the trigger is
    // waiting at row 3000, then asks for the stop. After 120 s it asks anyway, so the test still
    // ends.
    if (c.end == RunEnd::Stopped)
        asker = std::thread([&] {
            testsupport::SqlClient look(destination.port());
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (std::chrono::steady_clock::now() < deadline &&
                   look.value("select count(*) from information_schema.processlist where state = 'User lock' "
                              "and db = '" + destination.name() + "'") == std::optional<std::string>("0"))
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            stop.request();
        });
    std::string failure;
    try {
        // A stop surfaces as RunStopped; the "stopped: " prefix lets the Stopped case tell it
        // apart from any other failure.
        conversion::runStoppable(stop, result, [&] {
            conversion::ImportaTabelas(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                                       result, options);
        });
    } catch (const conversion::RunStopped& e) {
        failure = std::string("stopped: ") + e.what();
    } catch (const std::exception& e) {
        failure = e.what();
    }
    // The thread must be joined before it is destroyed, because destroying a joinable std::thread
    // terminates the program.
    if (asker.joinable()) asker.join();
    if (holder) holder->exec("do release_lock('" + gate + "')");
    if (c.end == RunEnd::Failed) admin.exec("DROP USER '" + user + "'@'%'");

    switch (c.end) {
        case RunEnd::Copied:
            EXPECT_EQ(failure, "");
            EXPECT_EQ(destination.sql().rows("select count(*) from t"), std::vector<Row>{Row{"5000"}});
            break;
        case RunEnd::Failed:
            EXPECT_NE(failure.find("INSERT command denied"), std::string::npos) << failure;
            break;
        case RunEnd::Stopped:
            EXPECT_EQ(failure, "stopped: Conversão interrompida.");
            break;
    }
    // The same link that ran the conversion must report exactly its earlier settings, whichever
    // way the run ended.
    EXPECT_EQ(objects.ConexaoPortaria.textRows(kSettings), before);
}

// A setting that cannot be put back (not this user's to set) keeps none of the others from going
// back: restore() tries them all, then tells the first failure; the destructor tells none.
TEST(ConversionSessionGuard, PutsBackEverySettingItCanThenTellsTheFirstFailure) {
    testsupport::ScratchDatabase destination{"empdst"};
    const std::string user = "guarda_" + destination.name().substr(destination.name().find('_') + 1);
    testsupport::SqlClient admin;
    admin.exec("CREATE USER '" + user + "'@'%' IDENTIFIED BY 'x'");
    // With only SELECT, the account may change time_zone and max_error_count but not sql_log_bin,
    // so setting that one and putting it back both fail.
    admin.exec("GRANT SELECT ON `" + destination.name() + "`.* TO '" + user + "'@'%'");
    db::Connection link("Guard");
    testsupport::logIn(link, destination.port(), user, "x", destination.name());
    link.executeStatement("set session time_zone = '-05:00', max_error_count = 10");
    const auto own = link.textRows("select @@session.time_zone, @@session.max_error_count");
    const std::vector<conversion::SessionVariable> variables{
        {"time_zone", false}, {"sql_log_bin", true}, {"max_error_count", true}};

    // The pass with true calls restore() explicitly; the pass with false leaves putting the
    // settings back to the destructor at the closing brace. Both passes must end with the link on
    // its own settings.
    for (const bool explicitRestore : {true, false}) {
        SCOPED_TRACE(explicitRestore ? "restore()" : "destructor");
        {
            conversion::SessionSettings settings(link, variables);
            settings.set("time_zone", "+00:00");
            // Later sets still go ahead. restore() is expected to name sql_log_bin in its failure,
            // so even this set, which threw, leaves that variable for restore() to try.
            EXPECT_THROW(settings.set("sql_log_bin", "0"), db::SqlError);
            settings.set("max_error_count", "65535");
            // This proves the settings really changed; without it, the final equality would hold
            // trivially.
            ASSERT_NE(link.textRows("select @@session.time_zone, @@session.max_error_count"), own);
            if (explicitRestore) {
                try {
                    settings.restore();
                    ADD_FAILURE() << "restore() told no failure";
                } catch (const db::SqlError& failure) {
                    EXPECT_NE(failure.statement().find("sql_log_bin"), std::string::npos) << failure.statement();
                }
            }
        }
        // This check runs after the scope closes, so the destructor has run in both passes.
        EXPECT_EQ(link.textRows("select @@session.time_zone, @@session.max_error_count"), own);
    }
    // The guard's own link disconnects before its account is dropped.
    link.disconnect();
    admin.exec("DROP USER '" + user + "'@'%'");
}

INSTANTIATE_TEST_SUITE_P(Ends, ConversionSessionSettings, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
