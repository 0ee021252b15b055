// A table's commit whose answer is lost: the server is asked afterwards, on a link of its own,
// whether the commit was made. The check on its own against sessions left in every state, then
// whole runs whose destination link a proxy drops right after passing their COMMIT on.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/CommitCheck.h"
#include "conversion/ConversionRun.h"
#include "db/Error.h"
#include "tests/conversion/RecordingObserver.h"
#include "tests/conversion/ServerLogin.h"
#include "tests/support/LoopbackProxy.h"
#include "tests/support/TestServer.h"

namespace {

using conversion::CommitVerdict;
using conversion::TableOutcome;
using testsupport::Row;

const char* verdictName(CommitVerdict verdict) {
    switch (verdict) {
    case CommitVerdict::Written: return "Written";
    case CommitVerdict::NotWritten: return "NotWritten";
    case CommitVerdict::InDoubt: return "InDoubt";
    }
    return "?";
}

// A session that wrote the table and lost its link at the commit, as the server sees it: the
// transaction made and the link closed, or still open on a silent link (the COMMIT never came, or
// is still on its way).
struct CheckCase {
    const char* name;
    bool replacing;       // the transaction began with the table's delete
    int inserted;         // rows it inserted (the table held 3 before)
    bool committed;
    bool otherClientAdds;  // another client adds a row once the transaction is over
    CommitVerdict verdict;
    bool rowsBeforeKnown = true;  // false: the run could not count them (no right to read the table)
};

void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }

class LostCommitCheck : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LostCommitCheck, CountsOnceTheOldSessionIsGone) {
    const CheckCase& c = GetParam();
    testsupport::ScratchDatabase database{"empdst"};
    database.sql().exec("CREATE TABLE t (v INT) ENGINE=InnoDB; INSERT INTO t VALUES (-1), (-2), (-3);");
    std::optional<testsupport::SqlClient> writer(std::in_place, database.port(), database.name());
    const std::string session = *writer->value("SELECT connection_id()");
    writer->exec("START TRANSACTION");
    if (c.replacing) writer->exec("DELETE FROM t");
    for (int i = 1; i <= c.inserted; ++i) writer->exec("INSERT INTO t VALUES (" + std::to_string(i) + ")");
    // A COMMIT answered into a closed link: the server lets the session go by itself. One that never
    // came: the session stays, its link silent, until the check ends it.
    if (c.committed) {
        writer->exec("COMMIT");
        writer.reset();
    }
    if (c.otherClientAdds) database.sql().exec("INSERT INTO t VALUES (100)");

    db::LinkSettings settings;
    settings.host = "127.0.0.1";
    settings.port = database.port();
    settings.user = "root";
    settings.database = database.name();
    const CommitVerdict verdict =
        conversion::checkLostCommit(settings, {"t", std::stoull(session), c.replacing, 3, c.inserted, c.rowsBeforeKnown});

    EXPECT_STREQ(verdictName(verdict), verdictName(c.verdict));
    // The old session was ended first: a transaction it left open is rolled back, for good.
    EXPECT_EQ(database.sql().value("SELECT COUNT(*) FROM information_schema.processlist WHERE id = " + session),
              std::optional<std::string>("0"));
    if (!c.committed) {
        EXPECT_EQ(database.sql().rows("SELECT v FROM t ORDER BY v"), (std::vector<Row>{{"-3"}, {"-2"}, {"-1"}}));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, LostCommitCheck,
    ::testing::Values(CheckCase{"ReplacedAndCommitted", true, 5, true, false, CommitVerdict::Written},
                      CheckCase{"ReplacedNeverCommitted", true, 5, false, false, CommitVerdict::NotWritten},
                      CheckCase{"AddedAndCommitted", false, 2, true, false, CommitVerdict::Written},
                      CheckCase{"AddedNeverCommitted", false, 2, false, false, CommitVerdict::NotWritten},
                      // As many rows as before: the count is the same either way.
                      CheckCase{"ReplacedSameCountCommitted", true, 3, true, false, CommitVerdict::InDoubt},
                      CheckCase{"ReplacedSameCountNeverCommitted", true, 3, false, false, CommitVerdict::InDoubt},
                      // A count that fits neither way: someone else wrote the table.
                      CheckCase{"AnotherClientWrote", false, 2, true, true, CommitVerdict::InDoubt},
                      // Nothing inserted, nothing deleted: the table is the same whichever way it went.
                      CheckCase{"ChangedNothing", false, 0, false, false, CommitVerdict::Written},
                      CheckCase{"RowsBeforeUnknown", false, 2, true, false, CommitVerdict::InDoubt, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A run whose destination link drops right after its first table's COMMIT went to the server: the
// commit is made, its answer lost. The run ends failed on the lost link; the table is told as
// copied when a count on a new link confirms it, in doubt when the count cannot tell.
struct RunCase {
    const char* name;
    bool deleteTicked;
    const char* rowsBefore;  // the destination table's, as an INSERT's values
    TableOutcome outcome;
    const char* line;  // the log line that follows "Tabela: t" (with " OK!" when copied)
    long long rowsAfter;
};

void PrintTo(const RunCase& c, std::ostream* out) { *out << c.name; }

class LostCommitRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(LostCommitRun, TellsWhatTheServerKept) {
    const RunCase& c = GetParam();
    testsupport::ScratchDatabase source{"empsrc"};
    testsupport::ScratchDatabase destination{"empdst"};
    source.sql().exec("CREATE TABLE t (v INT); INSERT INTO t VALUES (1), (2), (3), (4), (5);"
                      "CREATE TABLE u (v INT); INSERT INTO u VALUES (6);");
    destination.sql().exec(std::string("CREATE TABLE t (v INT) ENGINE=InnoDB; INSERT INTO t VALUES ") + c.rowsBefore +
                           "; CREATE TABLE u (v INT) ENGINE=InnoDB; INSERT INTO u VALUES (60);");
    testsupport::LoopbackProxy proxy(destination.port());
    proxy.dropAfterNextCommit();

    app::DatabaseObjects objects;
    testsupport::RecordingObserver observer;
    observer.deleteTicked = c.deleteTicked;
    conversion::RunResult result;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, proxy.port());
    bool brokenLink = false;
    try {
        conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                                  destination.name(), source.name(), result);
    } catch (const db::BrokenConnection& e) {
        brokenLink = e.side() == db::LinkSide::Destination || e.side() == db::LinkSide::Unnamed;
    }

    EXPECT_TRUE(proxy.commitDropped());
    EXPECT_TRUE(brokenLink);  // the run still ends failed: its link is gone
    ASSERT_EQ(result.tables.size(), 1u);  // the next table is never started
    const conversion::TableResult& table = result.tables[0];
    EXPECT_STREQ(conversion::outcomeName(table.outcome), conversion::outcomeName(c.outcome));
    EXPECT_TRUE(table.commitAnswerLost);
    EXPECT_EQ(table.read, 5);
    EXPECT_EQ(table.inserted, 5);
    ASSERT_GE(observer.log.size(), 2u);
    EXPECT_EQ(observer.log.end()[-2], c.outcome == TableOutcome::Copied ? "Tabela: t OK!" : "Tabela: t");
    EXPECT_EQ(observer.log.back(), c.line);
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM t"), std::optional(std::to_string(c.rowsAfter)));
    EXPECT_EQ(destination.sql().value("SELECT COUNT(*) FROM t WHERE v BETWEEN 1 AND 5"), std::optional<std::string>("5"));
    EXPECT_EQ(destination.sql().rows("SELECT v FROM u"), std::vector<Row>{Row{"60"}});
}

INSTANTIATE_TEST_SUITE_P(
    Tables, LostCommitRun,
    ::testing::Values(
        RunCase{"ReplacedConfirmed", true, "(-1), (-2)", TableOutcome::Copied,
                "A ligação caiu ao gravar a tabela t: a contagem de registros confirma que ela foi gravada", 5},
        RunCase{"AddedConfirmed", false, "(-1), (-2)", TableOutcome::Copied,
                "A ligação caiu ao gravar a tabela t: a contagem de registros confirma que ela foi gravada", 7},
        // A second run over the same rows: as many before as after, the count cannot tell.
        RunCase{"ReplacedSameCountInDoubt", true, "(-1), (-2), (-3), (-4), (-5)", TableOutcome::InDoubt,
                "não foi possível confirmar se a tabela t foi gravada", 5}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
