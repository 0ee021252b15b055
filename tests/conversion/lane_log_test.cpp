// The lanes' log and the choice of how many lanes, without a server: a table's lines wait until
// every earlier table's are out, the run's own lines go between tables; the lanes are as many as
// asked or as the machine suggests, never more than the tables, the servers' room or a cluster's
// appliers allow.

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "conversion/LaneCount.h"
#include "conversion/LaneLog.h"
#include "tests/conversion/RecordingObserver.h"

namespace {

TEST(LaneLog, EachTablesLinesComeTogetherInTheDestinationsOrder) {
    conversion::LaneLog log({"a", "b", "c", "d"}, false);
    conversion::LaneLog::Channel first(log), second(log);
    struct Seen : testsupport::RecordingObserver {
        std::vector<conversion::WorkInProgress> views;
        void inWork(const conversion::WorkInProgress& work) override { views.push_back(work); }
    } seen;

    // c is done before a and b; d is skipped without a line; the server refused a link meanwhile.
    log.settle(3, {});
    second.workOn(2);
    log.begin(2);
    second.logLine("Tabela: c");
    second.appendToLastLine(" OK!");
    log.end(2);
    first.workOn(0);
    log.begin(0);
    first.logLine("Tabela: a");
    first.progress("a", 10, 20);
    log.deliver(seen, {});
    // a's line is out and open: the run's own line waits for a's end.
    log.runLine("Origem: o servidor recusou mais uma conexão");
    log.deliver(seen, {});
    EXPECT_EQ(seen.log, (std::vector<std::string>{"Tabela: a"}));
    ASSERT_FALSE(seen.views.empty());
    ASSERT_EQ(seen.views.back().tables.size(), 1u);
    EXPECT_EQ(seen.views.back().tables[0].table, "a");
    EXPECT_EQ(seen.views.back().tables[0].done, 10);
    EXPECT_EQ(seen.views.back().finished, 2);  // c and d
    EXPECT_EQ(seen.views.back().count, 4);
    EXPECT_EQ(conversion::workInProgressText(seen.views.back()), "Em andamento: a 10/20 - 2 de 4 tabelas prontas");

    first.appendToLastLine(" OK!");
    log.end(0);
    // b has said nothing yet: the run's line goes between a and b, c waits for b.
    log.deliver(seen, {});
    EXPECT_EQ(seen.log, (std::vector<std::string>{"Tabela: a OK!", "Origem: o servidor recusou mais uma conexão"}));
    first.workOn(1);
    log.begin(1);
    first.logLine("Tabela: b - NÃO ENCONTRADA ");
    log.end(1);
    log.deliver(seen, {}, true);
    EXPECT_EQ(seen.log, (std::vector<std::string>{"Tabela: a OK!", "Origem: o servidor recusou mais uma conexão",
                                                  "Tabela: b - NÃO ENCONTRADA ", "Tabela: c OK!"}));
}

TEST(LaneLog, LinesFromLanesAtOnceKeepTheirTables) {
    const int tables = 40;
    std::vector<std::string> names;
    for (int i = 0; i < tables; ++i) names.push_back("t" + std::to_string(i));
    conversion::LaneLog log(names, false);
    std::vector<std::thread> lanes;
    for (int lane = 0; lane < 4; ++lane)
        lanes.emplace_back([&, lane] {
            conversion::LaneLog::Channel channel(log);
            for (int i = lane; i < tables; i += 4) {
                channel.workOn(static_cast<std::size_t>(i));
                log.begin(static_cast<std::size_t>(i));
                channel.logLine("Tabela: " + names[i]);
                channel.progress(names[i], 1, 1);
                channel.appendToLastLine(" OK!");
                channel.logLine("Registros recusados: " + std::to_string(i));
                log.end(static_cast<std::size_t>(i));
            }
        });
    testsupport::RecordingObserver out;
    std::vector<std::string> expected;
    for (int i = 0; i < tables; ++i) {
        expected.push_back("Tabela: " + names[i] + " OK!");
        expected.push_back("Registros recusados: " + std::to_string(i));
    }
    // Handed on while the lanes write, as the run's thread does.
    while (out.log.size() < expected.size()) log.deliver(out, std::chrono::milliseconds(5));
    for (std::thread& lane : lanes) lane.join();
    EXPECT_EQ(out.log, expected);
}

struct LaneCase {
    const char* name;
    conversion::LaneFacts facts;
    unsigned lanes;
};

void PrintTo(const LaneCase& c, std::ostream* out) { *out << c.name; }

class LaneCount : public ::testing::TestWithParam<LaneCase> {};

TEST_P(LaneCount, IsAsAskedOrChosenWithinWhatTheServersAllow) {
    const LaneCase& c = GetParam();
    const conversion::LaneChoice choice = conversion::chooseLanes(c.facts);
    EXPECT_EQ(choice.lanes, c.lanes) << choice.reason;
    EXPECT_FALSE(choice.reason.empty());
}

conversion::LaneFacts facts(unsigned requested, unsigned cores, long long tables) {
    conversion::LaneFacts f;
    f.requested = requested;
    f.cores = cores;
    f.tables = tables;
    return f;
}

conversion::LaneFacts withRoom(conversion::LaneFacts f, std::optional<long long> source,
                               std::optional<long long> destination, bool oneRoom = false) {
    f.source.account = source;
    f.destination.account = destination;
    f.oneRoom = oneRoom;
    return f;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LaneCount,
    ::testing::Values(LaneCase{"HalfTheCores", facts(0, 16, 40), 8},
                      LaneCase{"AtMostEightByDefault", facts(0, 64, 40), 8}, LaneCase{"OneCore", facts(0, 1, 40), 1},
                      LaneCase{"AsAsked", facts(12, 4, 40), 12}, LaneCase{"NoMoreThanTheTables", facts(8, 16, 3), 3},
                      LaneCase{"NoTables", facts(8, 16, 0), 1},
                      // An account allowed two links, both in use: the first lane is all there is.
                      LaneCase{"AccountWithTwoLinksOnOneServer", withRoom(facts(0, 16, 40), 0, 0, true), 1},
                      LaneCase{"AccountWithTwoLinksAsked", withRoom(facts(8, 16, 40), 0, 0, true), 1},
                      // 9 free on the source: 3 kept, 2 a lane; 2 free on the destination: 1 kept, 1 a lane.
                      LaneCase{"SourceRoom", withRoom(facts(0, 16, 40), 9, std::nullopt), 4},
                      LaneCase{"DestinationRoom", withRoom(facts(0, 16, 40), std::nullopt, 2), 2},
                      LaneCase{"OneRoomForBoth", withRoom(facts(0, 16, 40), 12, 12, true), 3},
                      LaneCase{"ClusterAppliers",
                               [] {
                                   auto f = facts(0, 16, 40);
                                   f.clusterAppliers = 2;
                                   return f;
                               }(),
                               2}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
