// What a killed run left is ended by the next: prepared branches committed by their run's mark or
// rolled back without one, a live run's and another program's left alone, the marks cleared and
// the mark table dropped; a plan only says what it would do, and writes nothing.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/DatabaseObjects.h"
#include "conversion/BranchRecovery.h"
#include "conversion/ConversionRun.h"
#include "tests/conversion/KilledRun.h"
#include "tests/conversion/RecordingObserver.h"

namespace {

using conversion::BranchId;
using conversion::kMarkTable;
using testsupport::KilledBranch;
using testsupport::PreparedBranch;
using testsupport::ScratchDatabase;

// Whose branch it is: a run into this database, into another one, another program's, or one
// with our prefix and another format.
enum class Owner { Ours, OtherDatabase, OtherProgram, OtherFormat };
// What the killed run did with it after its prepare: nothing (its link went), committed it (it was
// the run's first, the decision), or it is a live run's, still on its link.
enum class Fate { Closed, Committed, Attached };

struct Branch {
    Owner owner;
    const char* bqual;
    int id;  // the row it inserts into t
    int mark = 0;  // > 0: it writes the run's mark, for that many branches
    Fate fate = Fate::Closed;
    bool leftAfter = false;  // still prepared after the recovery
};

struct Case {
    const char* name;
    std::vector<Branch> branches;
    bool runLockHeld = false;  // a session holds the run's lock, as a live run does
    bool staleMark = false;  // a mark of an earlier run whose every branch was committed
    conversion::RecoveredBranches counts;
    std::string line;  // after "(<our gtrid>): "; empty: no line
    std::vector<int> rows;  // ids in t afterwards; 1 was there before
    bool markTableKept = false;
    bool limitedLogin = false;  // recovered by a login granted table t alone
};

bool hasTable(ScratchDatabase& database, const std::string& table) {
    return database.sql().value(
               "select count(*) from information_schema.tables where table_schema = database() "
               "and table_name = '" +
               table + "'") == "1";
}

std::vector<int> idsOf(ScratchDatabase& database) {
    std::vector<int> ids;
    for (const testsupport::Row& row : database.sql().rows("select id from t order by id"))
        ids.push_back(std::stoi(*row[0]));
    return ids;
}

std::string lineFor(const std::string& gtrid, const std::string& what) {
    return "Transações de uma conversão interrompida (" + gtrid + "): " + what;
}

// The killed runs of one case, on their own links; ours under one global id.
struct Leftovers {
    Leftovers(ScratchDatabase& database, const std::vector<Branch>& branches)
        : gtrid(conversion::newRunId(database.name())) {
        for (const Branch& branch : branches) {
            BranchId id{gtrid, branch.bqual};
            if (branch.owner == Owner::OtherDatabase) id.gtrid = conversion::newRunId(database.name() + "_outro");
            if (branch.owner == Owner::OtherProgram) id.gtrid = "outroprograma-" + database.name();
            if (branch.owner == Owner::OtherFormat) id.format = conversion::kBranchFormat + 1;
            ids.push_back(id);
            links.push_back(std::make_unique<PreparedBranch>(
                database.port(), database.name(),
                KilledBranch{id, "insert into t values (" + std::to_string(branch.id) + ")", branch.mark}));
            if (branch.fate != Fate::Attached) links.back()->close(database.sql());
            if (branch.fate == Fate::Committed) database.sql().exec(conversion::xaStatement("xa commit", id));
        }
    }
    std::string gtrid;
    std::vector<BranchId> ids;
    std::vector<std::unique_ptr<PreparedBranch>> links;
};

class BranchRecoveryTest : public ::testing::Test {
protected:
    void SetUp() override {
        database.sql().exec("create table t (id int primary key) engine=InnoDB; insert into t values (1)");
        testsupport::logIn(link, database.port(), "root", "", database.name());
    }
    ScratchDatabase database{"empdst"};
    db::Connection link{"destination"};
};

TEST_F(BranchRecoveryTest, EndsWhatAKilledRunLeftByItsMarkAndLeavesWhatIsNotOurs) {
    const Case cases[] = {
        {"prepared, none committed: rolled back, the empty mark table dropped",
         {{Owner::Ours, "1", 11}, {Owner::Ours, "0", 10, 2}},
         false,
         false,
         {0, 2, 0},
         "2 desfeitas",
         {1}},
        {"the first committed: the rest committed, every mark cleared",
         {{Owner::Ours, "0", 10, 3, Fate::Committed}, {Owner::Ours, "1", 11}, {Owner::Ours, "2", 12}},
         false,
         true,
         {2, 0, 0},
         "2 confirmadas",
         {1, 10, 11, 12}},
        {"decided, a branch still on a live run's link: left, the mark kept",
         {{Owner::Ours, "0", 10, 3, Fate::Committed},
          {Owner::Ours, "1", 11},
          {Owner::Ours, "2", 12, 0, Fate::Attached, true}},
         false,
         false,
         {1, 0, 1},
         "1 confirmada; 1 em uso por outra conversão, mantida",
         {1, 10, 11},
         true},
        {"undecided, its first branch on a live run's link: nothing rolled back under it",
         {{Owner::Ours, "1", 11, 0, Fate::Closed, true}, {Owner::Ours, "0", 10, 2, Fate::Attached, true}},
         false,
         false,
         {0, 0, 2},
         "2 em uso por outra conversão, mantidas",
         {1},
         true},
        {"every link gone but the run's lock held: left",
         {{Owner::Ours, "1", 11, 0, Fate::Closed, true}, {Owner::Ours, "0", 10, 2, Fate::Closed, true}},
         true,
         false,
         {0, 0, 2},
         "2 em uso por outra conversão, mantidas",
         {1},
         true},
        {"a login that may not read the mark table: left, its decision unknown there",
         {{Owner::Ours, "0", 10, 2, Fate::Committed}, {Owner::Ours, "1", 11, 0, Fate::Closed, true}},
         false,
         false,
         {0, 0, 1},
         "1 mantida: sem direito de ler conversor_transacoes",
         {1, 10},
         true,
         true},
        {"another database's run, another program, another format: untouched",
         {{Owner::OtherDatabase, "1", 11, 0, Fate::Closed, true},
          {Owner::OtherProgram, "1", 12, 0, Fate::Closed, true},
          {Owner::OtherFormat, "1", 13, 0, Fate::Closed, true}},
         false,
         false,
         {0, 0, 0},
         "",
         {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        database.sql().exec("delete from t where id <> 1; drop table if exists " + std::string(kMarkTable));
        if (c.staleMark) {
            conversion::ensureMarkTable(link);
            link.executeStatement(conversion::markInsert(link, conversion::newRunId(database.name()), 2));
        }
        Leftovers left(database, c.branches);
        testsupport::SqlClient lockHolder(database.port());
        if (c.runLockHeld) lockHolder.exec("do get_lock('" + left.gtrid + "', 0)");

        db::Connection limited{"limited"};
        const std::string user = "conversor_rec_" + database.name();
        if (c.limitedLogin) {
            database.sql().exec("create user '" + user + "'@'%'; grant select, insert, delete on `" + database.name() +
                                "`.t to '" + user + "'@'%'");
            testsupport::logIn(limited, database.port(), user, "", database.name());
        }

        const conversion::BranchRecovery recovery = conversion::recoverBranches(c.limitedLogin ? limited : link);

        EXPECT_EQ(recovery.counts.committed, c.counts.committed);
        EXPECT_EQ(recovery.counts.rolledBack, c.counts.rolledBack);
        EXPECT_EQ(recovery.counts.left, c.counts.left);
        EXPECT_EQ(recovery.lines,
                  c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{lineFor(left.gtrid, c.line)});
        EXPECT_EQ(idsOf(database), c.rows);
        EXPECT_EQ(hasTable(database, kMarkTable), c.markTableKept);
        bool anyLeft = false;
        for (std::size_t i = 0; i < c.branches.size(); ++i) {
            EXPECT_EQ(testsupport::listedPrepared(database.sql(), left.ids[i]), c.branches[i].leftAfter)
                << "branch " << i;
            anyLeft = anyLeft || c.branches[i].leftAfter;
        }
        if (!anyLeft) {  // nothing holds t any more: a DDL goes through at once
            database.sql().exec("set session lock_wait_timeout = 1");
            EXPECT_NO_THROW(database.sql().exec("alter table t comment 'livre'"));
        }

        if (c.limitedLogin) database.sql().exec("drop user '" + user + "'@'%'");
        // Once the live run has gone, the next recovery ends what is ours; the rest the test ends.
        lockHolder.exec("do release_all_locks()");
        for (const auto& branchLink : left.links) branchLink->close(database.sql());
        conversion::recoverBranches(link);
        for (std::size_t i = 0; i < c.branches.size(); ++i) {
            if (c.branches[i].owner == Owner::Ours)
                EXPECT_FALSE(testsupport::listedPrepared(database.sql(), left.ids[i])) << "branch " << i;
            else
                database.sql().exec(conversion::xaStatement("xa rollback", left.ids[i]));
        }
    }
}

TEST_F(BranchRecoveryTest, APlanSaysWhatItWouldDoAndWritesNothing) {
    Leftovers undecided(database, {{Owner::Ours, "1", 11}, {Owner::Ours, "0", 10, 2}});
    Leftovers decided(database, {{Owner::Ours, "0", 20, 2, Fate::Committed}, {Owner::Ours, "1", 21}});
    // The server's listing, of this database's runs only: other suites' runs come and go meanwhile.
    const auto listing = [&] {
        std::vector<testsupport::Row> ours;
        for (const testsupport::Row& row : database.sql().rows("xa recover"))
            if (conversion::isRunInto(row[3]->substr(0, std::stoul(*row[1])), database.name())) ours.push_back(row);
        std::sort(ours.begin(), ours.end());
        return ours;
    };
    const auto before = listing();
    ASSERT_EQ(before.size(), 3u);

    const conversion::BranchRecovery plan = conversion::recoverBranches(link, true);

    std::vector<std::string> expected{lineFor(undecided.gtrid, "2 a desfazer na próxima conversão"),
                                      lineFor(decided.gtrid, "1 a confirmar na próxima conversão")};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(plan.lines, expected);
    EXPECT_EQ(plan.counts.committed, 1);
    EXPECT_EQ(plan.counts.rolledBack, 2);
    EXPECT_EQ(listing(), before);
    EXPECT_EQ(idsOf(database), (std::vector<int>{1, 20}));
    EXPECT_EQ(database.sql().value("select group_concat(gtrid) from " + std::string(kMarkTable)), decided.gtrid);

    // A verify alone says the same in its log and ends nothing either.
    app::DatabaseObjects objects;
    testsupport::RecordingObserver observer;
    ScratchDatabase source{"empsrc"};
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, database.port());
    conversion::VerifyResult verified;
    conversion::verifyConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                                 database.name(), source.name(), verified);
    for (const std::string& line : expected)
        EXPECT_NE(std::find(observer.log.begin(), observer.log.end(), line), observer.log.end()) << line;
    EXPECT_EQ(listing(), before);

    const conversion::BranchRecovery done = conversion::recoverBranches(link);
    EXPECT_EQ(done.counts.committed, 1);
    EXPECT_EQ(done.counts.rolledBack, 2);
    EXPECT_EQ(idsOf(database), (std::vector<int>{1, 20, 21}));
}

// The mark table is the program's: never copied, never listed, never "não encontrada", in any case.
TEST(MarkTable, IsNeverOneOfTheDestinationsTables) {
    ScratchDatabase source{"empsrc"};
    ScratchDatabase destination{"empdst"};
    const std::string upper = "CONVERSOR_TRANSACOES";
    source.sql().exec("create table t (id int); insert into t values (5); create table " + upper +
                      " (gtrid varchar(64)); insert into " + upper + " values ('da origem')");
    destination.sql().exec("create table t (id int); create table " + upper + " (gtrid varchar(64)); insert into " +
                           upper + " values ('do destino')");
    app::DatabaseObjects objects;
    testsupport::RecordingObserver observer;
    observer.deleteTicked = true;
    testsupport::logIn(objects.ConexaoVelmora, source.port());
    testsupport::logIn(objects.ConexaoPortaria, destination.port());
    conversion::RunResult result;
    conversion::runConversion(objects.ConexaoPortaria, objects.ConexaoVelmora, objects.regional, observer,
                              destination.name(), source.name(), result);

    ASSERT_EQ(result.tables.size(), 1u);
    EXPECT_EQ(result.tables[0].table, "t");
    for (const std::string& line : observer.log) EXPECT_EQ(line.find(upper), std::string::npos) << line;
    EXPECT_EQ(destination.sql().value("select group_concat(gtrid) from " + upper), "do destino");
    EXPECT_EQ(destination.sql().value("select group_concat(id) from t"), "5");
}

}  // namespace
