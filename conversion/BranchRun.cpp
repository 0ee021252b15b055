#include "conversion/BranchRun.h"

#include <chrono>
#include <thread>

#include "conversion/DestinationSession.h"
#include "conversion/FaultPoint.h"
#include "conversion/SourceRows.h"
#include "conversion/SourceTable.h"
#include "conversion/TableCopier.h"
#include "conversion/TableRun.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "db/SideLink.h"

namespace conversion {

namespace {

using Decision = SplitTable::Decision;

// How long a branch whose link was lost may still be held by its old session on the server,
// which must let it go before another link can end it.
constexpr std::chrono::seconds kOldSessionGoes{6};

// A branch's progress is the table's: every branch's rows added up.
class BranchObserver : public RunObserver {
public:
    BranchObserver(RunObserver& lane, SplitTable& split) : lane_(lane), split_(split) {}

    void logLine(const std::string& line) override { lane_.logLine(line); }
    void appendToLastLine(const std::string& text) override { lane_.appendToLastLine(text); }
    void progress(const std::string& table, long long done, long long total) override {
        const long long all = split_.rowsDone(done - mine_);
        mine_ = done;
        lane_.progress(table, all, std::max(total, all));
    }
    void tick() override { lane_.tick(); }
    bool deleteBeforeCopy() override { return lane_.deleteBeforeCopy(); }
    void stepStarted(const std::string& text) override { lane_.stepStarted(text); }
    void stepEnded() override { lane_.stepEnded(); }

private:
    RunObserver& lane_;
    SplitTable& split_;
    long long mine_ = 0;
};

// The lane tells through `through` while it lives.
class TellingThrough {
public:
    TellingThrough(Lane& lane, RunObserver& through) : lane_(lane), before_(lane.observer()) {
        lane_.tellThrough(through);
    }
    ~TellingThrough() { lane_.tellThrough(before_); }
    TellingThrough(const TellingThrough&) = delete;
    TellingThrough& operator=(const TellingThrough&) = delete;

private:
    Lane& lane_;
    RunObserver& before_;
};

// An XA statement that ends a branch, tried again when a stop interrupted it: a prepared branch
// is ended as decided whatever the run is asked meanwhile.
void sendEnding(db::Connection& link, const std::string& statement) {
    for (int attempt = 0;; ++attempt) {
        try {
            link.executeStatement(statement);
            return;
        } catch (const db::SqlError& failure) {
            if (failure.number() != db::kQueryInterrupted || attempt == 20) throw;
        }
    }
}

bool listed(const std::vector<BranchId>& prepared, const BranchId& id) {
    for (const BranchId& each : prepared)
        if (each.gtrid == id.gtrid && each.bqual == id.bqual && each.format == id.format) return true;
    return false;
}

// Ends a branch left prepared by a lost link, on `link`: committed or rolled back by its id, once
// the server has let its old session go. false: still prepared (the next run ends it by the mark).
bool endById(db::Connection& link, const BranchId& id, bool commit) {
    const auto until = std::chrono::steady_clock::now() + kOldSessionGoes;
    for (;;) {
        try {
            sendEnding(link, xaStatement(commit ? "xa commit" : "xa rollback", id));
            return true;
        } catch (const db::SqlError& failure) {
            if (failure.number() != db::kUnknownXid) return false;
        }
        // Unknown here: ended already (a branch not prepared goes with its session), or still
        // held by its old session.
        if (!listed(preparedBranches(link), id)) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
}

}  // namespace

bool BranchRun::run() {
    const std::optional<SplitTable::Joined> joined = split_.join();
    if (!joined) return false;  // every range taken: nothing here for this lane
    branch_ = joined->branch;
    id_ = split_.branchId(branch_);
    const auto started = std::chrono::steady_clock::now();
    try {
        copyPart(joined->chunk);
        if (branch_ != 0) {
            follow();
            return false;
        }
        if (!coordinate()) return true;
    } catch (...) {
        abandon();
        throw;
    }
    TableResult& table = split_.job().result;
    table.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
}

void BranchRun::copyPart(const KeyRange& first) {
    const TablePlan& planned = split_.job().plan;
    const std::string& name = planned.table;
    BranchObserver observer(lane_.observer(), split_);
    const TellingThrough through(lane_, observer);
    // Each branch finishes a plan of its own on its lane's reader: the same columns for every one.
    TablePlan plan = planned;
    {
        const StepNotice reading(lane_.observer(), "Lendo registros: " + name);
        run_.planner.finishPlan(plan, lane_.reader);
    }
    if (plan.outcome == TableOutcome::NotFound) throw db::Error("Tabela: " + name + " - NÃO ENCONTRADA na origem");
    for (ColumnPlan& column : plan.columns) {
        if (column.name != split_.plan().numbered) continue;
        column.serverFill = ServerFill::None;
        column.numberedByRun = true;
    }
    if (branch_ == 0) lane_.observer().logLine("Tabela: " + name);

    UtcSession utc(lane_.destination, !plan.instants.columns.empty());
    lane_.destination.executeStatement(xaStatement("xa start", id_));
    state_ = State::Active;

    const bool streamed = !run_.streamRefused;
    OpenedSource opened{RowTotal(split_.plan().rows), streamed, split_.plan().rows};
    std::optional<TableLock> noLock;
    share_.table = name;
    TableCopier copier(run_, lane_, plan, opened, share_, utc.ownZone());
    const std::string select = "select " + plan.instants.selectList() + " from " + db::quoteIdentifier(name) +
                               " where " + db::quoteIdentifier(split_.plan().key) + " between ";
    const auto openRange = [&](const KeyRange& range) {
        const std::string sql = select + std::to_string(range.first) + " and " + std::to_string(range.last);
        if (streamed)
            lane_.stream.open(sql);
        else
            lane_.reader.open(sql);
        copier.numberFrom(range.firstNumber);
    };
    openRange(first);
    SourceRows rows(lane_.reader, streamed ? &lane_.stream : nullptr, [&] {
        const std::optional<KeyRange> next = split_.nextChunk();
        if (next) openRange(*next);
        return next.has_value();
    });
    copier.run(rows, noLock);
    utc.restore();
    if (run_.snapshot) {
        run_.snapshot->tableRead(lane_.source);
        if (streamed) run_.snapshot->tableRead(lane_.stream);
    }
}

void BranchRun::prepare() {
    sendEnding(lane_.destination, xaStatement("xa end", id_));
    state_ = State::Idle;
    sendEnding(lane_.destination, xaStatement("xa prepare", id_));
    state_ = State::Prepared;
}

void BranchRun::follow() {
    prepare();
    split_.prepared(share_);
    const Decision decision = split_.waitForDecision();
    if (decision == Decision::Leave) {
        split_.ended(branch_, false);
        state_ = State::Ended;  // prepared, for the next run
    } else {
        try {
            end(decision == Decision::Commit);
        } catch (...) {
            split_.ended(branch_, false);
            state_ = State::Ended;
            throw;
        }
        split_.ended(branch_, true);
    }
    if (decision == Decision::Commit) return;
    // Rolled back because the run stops (or the coordinator failed, whose lane asks the stop):
    // the failure that stops it is the run's, this lane's stop comes after it.
    if (const StopRequest* stop = run_.stop())
        while (!stop->requested()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    throw RunStopped();
}

void BranchRun::end(bool commit) {
    sendEnding(lane_.destination, xaStatement(commit ? "xa commit" : "xa rollback", id_));
    state_ = State::Ended;
}

// Every other branch prepared: the run's mark goes into this branch, which is prepared last and
// committed first, so that the mark shows exactly when the run has decided to commit.
bool BranchRun::coordinate() {
    if (!split_.othersPrepared(run_.stop())) {
        sendEnding(lane_.destination, xaStatement("xa end", id_));
        state_ = State::Idle;
        end(false);
        split_.decide(Decision::RollBack);
        rollBackOrphans();
        throw RunStopped();
    }
    db::Connection& link = lane_.destination;
    const int branches = split_.joined();
    link.executeStatement(markInsert(link, split_.gtrid(), branches));
    prepare();
    faultPoint("split-prepared");
    try {
        sendEnding(link, xaStatement("xa commit", id_));
        state_ = State::Ended;
        faultPoint("split-first-commit");
    } catch (const db::SqlError& failure) {
        if (!db::meansLinkLost(failure.number())) throw;
        // Whether the commit was made is for the mark to tell once the old session is gone; until
        // then every branch stays prepared.
        split_.decide(Decision::Leave);
        state_ = State::Ended;
        TableResult& table = split_.job().result;
        table.outcome = TableOutcome::InDoubt;
        table.commitAnswerLost = true;
        lane_.observer().logLine(inDoubtLine(table.table));
        throw;
    }
    split_.decide(Decision::Commit);

    // Branches whose links were lost after their prepare are ended here by their ids.
    bool whole = true;
    for (const int other : split_.othersEnded())
        if (!endById(link, split_.branchId(other), true)) whole = false;
    TableResult& table = split_.job().result;
    const std::string name = table.table;
    table = split_.sharesWith(share_);
    table.table = name;
    table.engine = split_.job().plan.engine;
    table.parts = branches;
    if (!whole) {
        // The mark stays: the next run commits what is left prepared.
        table.outcome = TableOutcome::InDoubt;
        lane_.observer().logLine(inDoubtLine(name));
        return false;
    }
    link.executeStatement("delete from " + db::quoteIdentifier(kMarkTable) + " where gtrid = '" +
                          link.escape(split_.gtrid()) + "'");
    table.outcome = TableOutcome::Copied;
    lane_.observer().progress(name, table.read, table.read);
    logTableDone(lane_.observer(), table);
    return true;
}

// The branch ended as far as its link allows, and the others told: a branch left prepared by a lost
// link is ended by the coordinator, or by the next run.
void BranchRun::abandon() noexcept {
    bool leftPrepared = false;
    try {
        if (state_ == State::Active) {
            sendEnding(lane_.destination, xaStatement("xa end", id_));
            state_ = State::Idle;
        }
        if (state_ == State::Idle || state_ == State::Prepared) end(false);
    } catch (...) {
        // A lost link: a branch not prepared goes with its session; a prepared one stays.
        leftPrepared = state_ == State::Prepared || state_ == State::Idle;
    }
    if (state_ == State::Ended) return;  // told already: followed, or decided
    split_.failed(branch_, leftPrepared);
    if (branch_ != 0) return;
    split_.decide(Decision::RollBack);
    rollBackOrphans();
}

// What the others left prepared so far is rolled back here while the link works; the next run
// rolls back the rest (no mark was written).
void BranchRun::rollBackOrphans() noexcept {
    try {
        for (const int other : split_.leftPrepared())
            static_cast<void>(endById(lane_.destination, split_.branchId(other), false));
    } catch (...) {
        // the next run ends them
    }
}

}  // namespace conversion
