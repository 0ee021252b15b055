// How a run's session records its end, the same for the window and the console: the outcome, the
// failure's text for the general error report, and the request that stops it.

#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

#include "app/RunSession.h"
#include "conversion/StopRequest.h"
#include "db/Error.h"
#include "tests/conversion/RecordingObserver.h"

namespace {

struct EndCase {
    const char* name;
    std::exception_ptr failure;
    bool succeeded;
    bool interrupted;
    std::string recorded;  // the record's failure
    std::string message;   // what the general error report shows; empty: none
};

// The side chosen here decides whether the failure text starts with Origem or Destino, followed by
// the address given to end.
std::exception_ptr serverFailure(db::LinkSide side) {
    return std::make_exception_ptr(db::SqlError({"Lost connection to server during query", 2013, "HY000", {}, side}));
}

class RunSessionEnd : public ::testing::TestWithParam<EndCase> {};

TEST_P(RunSessionEnd, RecordsTheOutcomeAndTheFailuresText) {
    const EndCase& c = GetParam();
    // The third argument becomes record.deleteFirst.
    app::RunSession session("ana@s:1/emp1", "root@d:2/emp2", true);
    session.begin();
    // end is given addresses without the database, and those, not the session's full ones, appear
    // in the failure text.
    const std::string message = session.end(c.failure, "ana@s:1", "root@d:2");
    const app::RunRecord& record = session.record();
    EXPECT_EQ(record.source, "ana@s:1/emp1");
    EXPECT_EQ(record.destination, "root@d:2/emp2");
    EXPECT_TRUE(record.deleteFirst);
    EXPECT_TRUE(record.started.isValid());
    EXPECT_TRUE(record.finished.isValid());
    EXPECT_LE(record.started, record.finished);
    EXPECT_EQ(record.succeeded, c.succeeded);
    EXPECT_EQ(record.interrupted, c.interrupted);
    EXPECT_EQ(record.failure, c.recorded);
    EXPECT_EQ(message, c.message);
}

// In each failing case the record's text ends in a full stop that the message lacks; a stop
// records its text but shows no message, and a thrown value that is no exception falls back to
// Erro desconhecido.
INSTANTIATE_TEST_SUITE_P(
    Outcomes, RunSessionEnd,
    ::testing::Values(
        EndCase{"Success", nullptr, true, false, "", ""},
        EndCase{"Stopped", std::make_exception_ptr(conversion::RunStopped()), false, true, "Conversão interrompida.",
                ""},
        EndCase{"SourceServer", serverFailure(db::LinkSide::Source), false, false,
                "Origem ana@s:1: Erro SQL: Lost connection to server during query.",
                "Origem ana@s:1: Erro SQL: Lost connection to server during query"},
        EndCase{"DestinationServer", serverFailure(db::LinkSide::Destination), false, false,
                "Destino root@d:2: Erro SQL: Lost connection to server during query.",
                "Destino root@d:2: Erro SQL: Lost connection to server during query"},
        EndCase{"OtherFailure", std::make_exception_ptr(std::runtime_error("Tabela sem chave")), false, false,
                "Tabela sem chave.", "Tabela sem chave"},
        EndCase{"Unknown", std::make_exception_ptr(7), false, false, "Erro desconhecido.", "Erro desconhecido"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(RunSession, StopsWithItsOwnRequestOrTheOneItIsGiven) {
    app::RunSession own("a@h:1/x", "b@h:1/y", false);
    // A session made without a request uses its own, which starts unset.
    EXPECT_FALSE(own.stop().requested());
    own.stop().request();
    EXPECT_TRUE(own.stop().requested());

    conversion::StopRequest fromSignals;
    // Given a request, the session uses that one, so a request made outside it is seen through
    // stop().
    app::RunSession given("a@h:1/x", "b@h:1/y", false, &fromSignals);
    fromSignals.request();
    EXPECT_TRUE(given.stop().requested());
    // Requests don't carry over between sessions: a new one starts unset.
    EXPECT_FALSE(app::RunSession("a@h:1/x", "b@h:1/y", false).stop().requested());
}

// The plan, or a failure before the copy: nothing to wait for.
TEST(RunSession, WithoutACopyThereIsNothingToDeliver) {
    // No begin() is called here, yet end still records success and returns no message.
    app::RunSession session("a@h:1/x", "b@h:1/y", false);
    testsupport::RecordingObserver observer;
    // deliver returns true at once when nothing was copied, and watch logs nothing.
    EXPECT_TRUE(session.deliver(observer));
    session.watch(observer);
    EXPECT_TRUE(observer.log.empty());
    EXPECT_EQ(session.end(nullptr, "a@h:1", "b@h:1"), "");
    EXPECT_TRUE(session.record().succeeded);
}

}  // namespace
