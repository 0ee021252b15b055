#pragma once
// One big InnoDB table filled from several lanes at once, and still all or nothing: one XA
// transaction whose branches are the lanes' destination links. Each branch takes key ranges of
// the source's primary key from one queue and copies them as a lane copies a table; when the
// queue is empty every branch ends and prepares, and only once all are prepared does the first
// branch (the coordinator) write the run's mark, prepare and commit, the others after it. A
// failure or a stop before that rolls every branch back; a killed program leaves prepared
// branches that the next run ends by the mark (conversion/BranchRecovery.h).
//
// Split only where it holds: a destination that keeps prepared branches past a lost link (not a
// cluster), an empty InnoDB table (a delete in one branch would hold the keys the others insert)
// whose unique keys the run cannot fill twice, a source table with an integer primary key.

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "conversion/Lane.h"
#include "conversion/RunContext.h"
#include "conversion/RunResult.h"
#include "conversion/TableJob.h"
#include "conversion/XaBranch.h"

namespace conversion {

struct KeyRange {
    long long first = 0;  // both ends included
    long long last = 0;
    long long firstNumber = 0;  // the number its first row gets, when the run numbers the rows
};

struct SplitPlan {
    std::string key;  // the source's primary key column
    std::vector<KeyRange> chunks;  // in key order, covering every row of the snapshot
    int branches = 0;  // lanes that may take part
    std::string gtrid;  // the run's XA id for the table, its run lock taken
    long long rows = 0;  // the source's estimate
    // The destination's AUTO_INCREMENT column the server would number, numbered by the run in the
    // source's order instead (each range from its firstNumber); empty: none.
    std::string numbered;
};

// What a run learns once of the destination for every table it might split.
struct SplitSupport {
    std::optional<bool> branchesOutliveLinks;
    std::optional<bool> markTable;  // made (or found), or refused
};

// Whether `plan`'s table is split over `lanes` lanes, decided on the run's thread before the lanes
// start, on the first lane's links (the source's keys read in the run's snapshot). Nothing when it
// is not split; a refused question leaves it whole too, a lost link leaves. A table split has its
// id's run lock (XaBranch.h) taken on the first lane's destination link, for the caller to let go
// once every branch has ended.
std::optional<SplitPlan> planSplit(RunContext& run, Lane& lane, const TablePlan& plan, unsigned lanes,
                                   SplitSupport& support);

// What --plan says of the tables a run on `lanes` lanes would split (nothing written; a split a run
// would still give up for want of the right to make its mark table is listed too):
// "pontos: dividida entre 5 vias, pela chave id, numa só transação XA; idponto numerado na ordem da origem"
std::vector<std::string> splitPlanLines(db::Connection& source, db::Connection& destination,
                                        const std::vector<TablePlan>& plans, unsigned lanes, long long splitAboveRows,
                                        bool cluster);

// What the branches of one table share. Every call is made by the branches' own lanes.
class SplitTable {
public:
    SplitTable(TableJob& job, SplitPlan plan);

    TableJob& job() { return job_; }
    const SplitPlan& plan() const { return plan_; }
    const std::string& gtrid() const { return gtrid_; }
    BranchId branchId(int branch) const { return BranchId{gtrid_, std::to_string(branch)}; }

    // A lane joins with its first key range, as the next branch (0 is the coordinator); nothing once
    // every range is taken: the lane has nothing to do here.
    struct Joined {
        int branch;
        KeyRange chunk;
    };
    std::optional<Joined> join();
    std::optional<KeyRange> nextChunk();

    // The rows copied so far by every branch together, and a branch's share added to it.
    long long rowsDone(long long branchDelta);

    // A branch other than the coordinator prepared, with what its copy tells.
    void prepared(const TableResult& share);
    // A branch failed; `leftPrepared`: it may stay prepared on the server until someone ends it by
    // its id (its link was lost after its prepare).
    void failed(int branch, bool leftPrepared);

    // The coordinator, its own rows done: waits until every other branch has prepared (true) or
    // the run was asked to stop (false: a failing branch's lane asks it).
    bool othersPrepared(const StopRequest* stop);
    enum class Decision {
        Commit,
        RollBack,
        // Whether the coordinator's commit was made is not known: every branch stays prepared for
        // the next run, which the mark tells which way to end them.
        Leave,
    };
    // The coordinator's decision, after its own commit or rollback; the others follow it.
    void decide(Decision decision);
    // A branch other than the coordinator, prepared: waits for the decision.
    Decision waitForDecision();
    // A branch other than the coordinator done with its part: ended as decided (ok), or left prepared.
    void ended(int branch, bool ok);
    // The coordinator, after its commit: waits for every other branch to end or fail; the branches
    // left prepared, to be ended by their ids.
    std::vector<int> othersEnded();
    // The branches known so far to be left prepared by lost links.
    std::vector<int> leftPrepared();
    // Every share added up to the coordinator's own (its missing columns are the table's).
    TableResult sharesWith(const TableResult& coordinator);
    int joined();

private:
    TableJob& job_;
    const SplitPlan plan_;
    const std::string gtrid_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::size_t nextChunk_ = 0;
    int joined_ = 0;
    int prepared_ = 0;
    int over_ = 0;  // branches other than the coordinator that ended or failed
    bool failed_ = false;
    std::optional<Decision> decision_;
    long long rowsDone_ = 0;
    std::vector<TableResult> shares_;
    std::vector<int> leftPrepared_;
};

}  // namespace conversion
