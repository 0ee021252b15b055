#include "conversion/LaneRun.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "conversion/BranchRecovery.h"
#include "conversion/BranchRun.h"
#include "conversion/SplitTable.h"
#include "conversion/TableJob.h"
#include "conversion/TableRun.h"
#include "db/Error.h"
#include "db/JoiningThread.h"
#include "db/LinkLoan.h"

namespace conversion {

namespace {

// How often the run's thread hands on the log and the view while the lanes work.
constexpr std::chrono::milliseconds kDeliverEvery{20};

// The biggest tables first, so that the longest copy starts at once and the small ones fill the
// other lanes around it: by the source's statistics (bytes, then rows); tables without them last,
// in the destination's order.
std::vector<TableJob*> biggestFirst(std::vector<TableJob>& jobs) {
    std::vector<TableJob*> order;
    for (TableJob& job : jobs) order.push_back(&job);
    auto size = [](const TableJob* job) {
        const auto& estimate = job->plan.estimate;
        return estimate ? std::make_pair(estimate->bytes, estimate->rows) : std::make_pair(-1LL, -1LL);
    };
    std::stable_sort(order.begin(), order.end(),
                     [&](const TableJob* a, const TableJob* b) { return size(a) > size(b); });
    return order;
}

// A table's work as a lane takes it: the whole table, or one branch of a split one.
struct Work {
    TableJob* job = nullptr;
    SplitTable* split = nullptr;
};

// The tables not yet taken, handed out one at a time, a split table once per branch; none once
// the lanes are asked to stop.
class JobQueue {
public:
    JobQueue(std::vector<Work> order, const StopRequest& stop) : order_(std::move(order)), stop_(stop) {}

    std::optional<Work> take() {
        std::lock_guard lock(mutex_);
        if (stop_.requested() || next_ >= order_.size()) return std::nullopt;
        return order_[next_++];
    }

private:
    std::mutex mutex_;
    std::vector<Work> order_;
    std::size_t next_ = 0;
    const StopRequest& stop_;
};

// The work in the order lanes take it: the biggest tables first; when `splitting`, a split table's
// branches side by side at its place.
std::vector<Work> workOrder(RunContext& run, Lane& first, std::vector<TableJob>& jobs, unsigned lanes,
                            bool splitting, std::vector<std::unique_ptr<SplitTable>>& splits) {
    std::vector<Work> order;
    SplitSupport support;
    for (TableJob* job : biggestFirst(jobs)) {
        std::optional<SplitPlan> split =
            splitting ? planSplit(run, first, job->plan, lanes, support) : std::nullopt;
        if (!split) {
            order.push_back(Work{job, nullptr});
            continue;
        }
        splits.push_back(std::make_unique<SplitTable>(*job, std::move(*split)));
        for (int branch = 0; branch < splits.back()->plan().branches; ++branch)
            order.push_back(Work{job, splits.back().get()});
    }
    return order;
}

// One lane at work: its links (its own, or the run's for the first), its channel into the log,
// the loan of its links to its thread, and the thread.
struct LaneWork {
    LaneWork(LaneLog& log, Lane& lane) : lane(&lane), channel(log) {}
    Lane* lane;
    LaneLog::Channel channel;
    std::optional<db::LinkLoan> loan;
    db::JoiningThread thread;
};

std::string sideName(db::LinkSide side) { return side == db::LinkSide::Source ? "Origem" : "Destino"; }

}  // namespace

std::vector<std::unique_ptr<Lane>> moreLanes(Lane& first, unsigned lanes, const values::RegionalSettings& regional,
                                             const CopyOptions& options, RunObserver& observer) {
    std::vector<std::unique_ptr<Lane>> more;
    for (unsigned number = 1; number < lanes; ++number) {
        try {
            more.push_back(std::make_unique<Lane>(first, static_cast<int>(number), regional, observer, options));
        } catch (const db::SqlError& refused) {
            if (!db::refusesAnotherLink(refused.number())) throw;
            // An account or a server with fewer links free than it said: the run goes on with the
            // lanes it has.
            const std::size_t have = more.size() + 1;
            observer.logLine(sideName(refused.side()) + ": o servidor recusou mais uma conexão (" +
                             refused.serverText() + "); a conversão segue com " + std::to_string(have) +
                             (have == 1 ? " via" : " vias"));
            break;
        }
    }
    return more;
}

void runOnLanes(RunContext& run, const std::vector<Lane*>& lanes, MonitorFront& monitors, StopRequest& stop,
                RunResult& result) {
    runOnLanes(run, lanes, monitors, stop, result, {}, nullptr);
}

void runOnLanes(RunContext& run, const std::vector<Lane*>& lanes, MonitorFront& monitors, StopRequest& stop,
                RunResult& result, const TableWork& tableWork, const std::set<std::string>* only) {
    const std::vector<std::string>& names = run.planner.tables();
    // Another work than the copy tells nothing of the tables it leaves.
    const bool copying = !tableWork;
    LaneLog log(names, run.observer.deleteBeforeCopy());

    // Every table planned as far as the destination's catalog decides, before any lane starts.
    result.tables.reserve(result.tables.size() + names.size());
    std::vector<TableJob> jobs;
    jobs.reserve(names.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        TableResult& table = result.tables.emplace_back();
        table.table = names[i];
        TablePlan plan = run.planner.startPlan(names[i]);
        if (!copying && (plan.outcome != TableOutcome::NotFound || (only && only->count(names[i]) == 0))) {
            table.outcome = plan.outcome == TableOutcome::NotFound ? TableOutcome::NotStarted : plan.outcome;
            log.settle(i, {});
        } else if (plan.outcome == TableOutcome::Skipped) {
            table.outcome = TableOutcome::Skipped;
            log.settle(i, {});
        } else if (plan.outcome == TableOutcome::View) {
            table.outcome = TableOutcome::View;
            log.settle(i, {"Tabela: " + names[i] + " - VISÃO, ignorada"});
        } else if (plan.outcome == TableOutcome::Sequence) {
            table.outcome = TableOutcome::Sequence;
            log.settle(i, {"Tabela: " + names[i] + " - SEQUÊNCIA, ignorada"});
        } else {
            table.outcome = TableOutcome::NotStarted;
            jobs.push_back(TableJob{std::move(plan), table, static_cast<long long>(i) + 1});
        }
    }
    // Which tables are split is decided on the first lane's links before they are lent. Their run
    // locks are held there until every lane is over.
    std::vector<std::unique_ptr<SplitTable>> splits;
    struct RunLocks {
        db::Connection& link;
        const std::vector<std::unique_ptr<SplitTable>>& splits;
        ~RunLocks() {
            for (const auto& split : splits) {
                try {
                    link.executeStatement("do release_lock('" + link.escape(split->gtrid()) + "')");
                } catch (...) {
                    // a lost link let the lock go with it
                }
            }
        }
    } const runLocks{lanes.front()->destination, splits};
    JobQueue queue(workOrder(run, *lanes.front(), jobs, static_cast<unsigned>(lanes.size()), copying, splits), stop);
    // The monitors tell the lanes' log while it lives, and the lanes their channels into it.
    struct Diverted {
        MonitorFront& monitors;
        const std::vector<Lane*>& lanes;
        RunObserver& observer;
        ~Diverted() {
            monitors.divert(nullptr);
            for (Lane* lane : lanes) lane->tellThrough(observer);
        }
    } const diverted{monitors, lanes, run.observer};
    monitors.divert(&log);

    std::vector<std::unique_ptr<LaneWork>> work;
    for (Lane* lane : lanes) {
        work.push_back(std::make_unique<LaneWork>(log, *lane));
        lane->tellThrough(work.back()->channel);
    }

    std::mutex failed;
    std::exception_ptr firstFailure;
    std::atomic<std::size_t> over{0};
    for (auto& each : work) {
        LaneWork& lane = *each;
        lane.loan.emplace(std::vector<db::Connection*>{&lane.lane->source, &lane.lane->destination});
        lane.thread.start([&] {
            const db::LinkLoan::Hold hold = lane.loan->borrow();
            TableJob* job = nullptr;
            bool linesOver = true;  // a split table's lines are its coordinator's
            try {
                while (const std::optional<Work> work = queue.take()) {
                    job = work->job;
                    const auto place = static_cast<std::size_t>(job->place - 1);
                    lane.channel.workOn(place);
                    log.begin(place);
                    if (work->split) {
                        BranchRun branch(run, *lane.lane, *work->split);
                        linesOver = false;
                        try {
                            linesOver = branch.run();
                        } catch (...) {
                            linesOver = branch.coordinator();
                            throw;
                        }
                        if (linesOver) log.end(place);
                        continue;
                    }
                    linesOver = true;
                    job->result.outcome = TableOutcome::Failed;  // until it is told otherwise
                    if (copying) TableRun(run, *lane.lane, *job).run();
                    else tableWork(*lane.lane, *job);
                    log.end(place);
                }
                job = nullptr;
            } catch (...) {
                {
                    std::lock_guard lock(failed);
                    if (!firstFailure) firstFailure = std::current_exception();
                }
                // The other lanes stop within a stop's bound: their statements are interrupted.
                stop.request();
                if (job && linesOver) log.end(static_cast<std::size_t>(job->place - 1));
            }
            ++over;
            log.wake();
        });
    }
    // Every lane's thread is joined and its links are back before this returns, on every path.
    struct Joiner {
        std::vector<std::unique_ptr<LaneWork>>& work;
        StopRequest& stop;
        ~Joiner() {
            for (auto& lane : work) {
                if (!lane->thread.running()) continue;
                stop.request();  // the run's thread failed while the lanes worked
                static_cast<void>(lane->thread.finish());
            }
            for (auto& lane : work) lane->loan.reset();
        }
    };
    {
        const Joiner joiner{work, stop};
        while (over < work.size()) {
            log.deliver(run.observer, kDeliverEvery);
            run.observer.tick();
        }
        for (auto& lane : work) lane->thread.join();  // a lane's body keeps its failures: nothing comes here
    }
    log.deliver(run.observer, {}, true);
    if (firstFailure) std::rethrow_exception(firstFailure);
    // Every split ended: the mark table, empty again, goes (what it finds is another run's).
    if (!splits.empty())
        for (const std::string& line : recoverBranches(lanes.front()->destination).lines) run.observer.logLine(line);
}

}  // namespace conversion
