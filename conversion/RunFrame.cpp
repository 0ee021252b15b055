#include "conversion/RunFrame.h"

#include "conversion/BranchRecovery.h"
#include "conversion/ForeignKeys.h"
#include "conversion/LaneCount.h"
#include "conversion/LaneRun.h"
#include "conversion/SourceTable.h"
#include "conversion/TableJob.h"
#include "conversion/TableRun.h"
#include "conversion/VerifyRun.h"
#include "values/Text.h"

namespace conversion {

namespace {

CopyOptions withStop(CopyOptions options, const StopRequest* stop) {
    options.stop = stop;
    return options;
}

// The lanes the run works on: as asked, or chosen (LaneCount.h), for the tables it may copy.
unsigned lanesFor(Planner& planner, db::Connection& source, db::Connection& destination, unsigned requested,
                  const std::optional<ClusterNode>& cluster) {
    long long tables = 0;
    for (const std::string& name : planner.tables())
        if (planner.startPlan(name).outcome == TableOutcome::NotFound) ++tables;  // to be judged by its source
    if (tables < 2) return 1;
    return chooseLanes(laneFacts(source, destination, requested, tables, cluster)).lanes;
}

// A name for a verify's twins that no destination table has, in any letter case. Each lane's twin
// lives in its own session, so one name serves them all.
std::string twinName(const std::vector<std::string>& tables) {
    std::string name = "conversor_conferencia";
    for (bool taken = true; taken;) {
        taken = false;
        for (const std::string& table : tables)
            if (values::equalsIgnoringCase(table, name)) taken = true;
        if (taken) name += "_";
    }
    return name;
}

}  // namespace

RunFrame::RunFrame(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                   RunObserver& observer, const CopyOptions& options, RunResult& result, FrameUse use)
    : observer_(observer),
      result_(result),
      stop_(options.stop),
      shared_(withStop(options, &stop_)),
      monitors_(observer),
      // Every link of the run on each server, the streams' and the counts' too, watched by one
      // monitor: its waits shown, its statements interrupted on a stop, a dead link ending the run.
      // They outlast the lanes' session settings, whose putting back a silent link would otherwise hold.
      destinationMonitor_(destination, monitors_, shared_.watch, WatchedSide{"Destino", false}, &stop_),
      sourceMonitor_(source, monitors_, shared_.watch, WatchedSide{"Origem", true}, &stop_),
      lane_(source, destination, regional, observer, shared_),
      planner_(destination, source),
      run_{planner_, observer, shared_, result.cluster} {
    result.cluster = planner_.cluster();
    // Before any table is read: a killed run's prepared branches hold their tables' locks, which
    // the copy's delete, lock or DDL would wait for.
    const BranchRecovery recovery = recoverBranches(lane_.destination, use == FrameUse::VerifyOnly);
    for (const std::string& line : recovery.lines) observer.logLine(line);
    if (use == FrameUse::Copy) result.recoveredBranches = recovery.counts;
    // Every lane's links are logged in before the snapshot, so that every source read of the run,
    // on every lane, shows the source as it is now.
    const unsigned wanted =
        options.jobs == 1 ? 1 : lanesFor(planner_, source, destination, options.jobs, result.cluster);
    more_ = moreLanes(lane_, wanted, regional, shared_, observer);
    lanes_.push_back(&lane_);
    for (const auto& other : more_) lanes_.push_back(other.get());
    result.lanes = static_cast<int>(lanes_.size());
    SnapshotLinks links;
    for (Lane* each : lanes_) {
        links.connections.push_back(&each->source);
        if (streamLinkIn(each->stream, observer, run_.streamRefused)) links.streams.push_back(&each->stream);
    }
    snapshot_.emplace(links, planner_.tablesRead(), SnapshotOptions{options.lockSourceTables, planner_.intoItself()});
    run_.snapshot = &*snapshot_;
    result.snapshot = snapshot_->description();
    for (const std::string& line : snapshotLogLines(snapshot_->description())) observer.logLine(line);
}

void RunFrame::copyTables() {
    // Said once, before any table: what a trigger writes into a table the run then empties is lost.
    if (!planner_.triggers().empty() && observer_.deleteBeforeCopy()) {
        const std::set<std::string> emptied = planner_.tablesToEmpty();
        for (const TableTrigger& trigger : planner_.triggers()) {
            if (emptied.count(trigger.table) == 0) continue;  // never fired by this run
            const std::vector<std::string> lost = emptiedBy(trigger, emptied);
            if (!lost.empty()) observer_.logLine(triggerWarningLine(trigger, lost));
        }
    }

    if (lanes_.size() > 1) {
        runOnLanes(run_, lanes_, monitors_, stop_, result_);
    } else {
        const auto tableCount = static_cast<long long>(planner_.tables().size());
        long long place = 0;
        for (const std::string& name : planner_.tables()) {
            stopIfRequested(&stop_);
            observer_.tableStarted(++place, tableCount);
            TableResult& table = result_.tables.emplace_back();
            table.table = name;
            TableJob job{planner_.startPlan(name), table, place};
            if (job.plan.outcome == TableOutcome::Skipped) {
                table.outcome = TableOutcome::Skipped;
                continue;
            }
            if (job.plan.outcome == TableOutcome::View) {
                observer_.logLine("Tabela: " + name + " - VISÃO, ignorada");
                table.outcome = TableOutcome::View;
                continue;
            }
            if (job.plan.outcome == TableOutcome::Sequence) {
                observer_.logLine("Tabela: " + name + " - SEQUÊNCIA, ignorada");
                table.outcome = TableOutcome::Sequence;
                continue;
            }
            TableRun(run_, lane_, job).run();
        }
    }

    // The checks were off: the keys that the tables written may have broken are told, the run
    // stays what it was.
    std::set<std::string> written;
    for (const TableResult& table : result_.tables)
        if (table.outcome == TableOutcome::Copied) written.insert(table.table);
    if (!written.empty()) {
        const StepNotice checking(observer_, "Conferindo chaves estrangeiras");
        result_.brokenKeys = brokenForeignKeys(lane_.destination, written);
    }
    for (const BrokenForeignKey& key : result_.brokenKeys) observer_.logLine(brokenKeyLine(key));
}

void RunFrame::verifyTables(VerifyResult& verified, const std::set<std::string>* only) {
    const std::string twin = twinName(planner_.tables());
    const std::vector<std::string>& names = planner_.tables();
    std::vector<std::optional<TableVerdict>> verdicts(names.size());
    const auto verify = [&](Lane& lane, TableJob& job) {
        TableVerdict verdict;
        if (VerifyRun(run_, lane, job, verdict, twin).run())
            verdicts[static_cast<std::size_t>(job.place - 1)] = std::move(verdict);
    };
    RunResult scratch;  // the copy's record of each table: no copy here
    if (lanes_.size() > 1) {
        runOnLanes(run_, lanes_, monitors_, stop_, scratch, verify, only);
    } else {
        const auto tableCount = static_cast<long long>(names.size());
        for (std::size_t i = 0; i < names.size(); ++i) {
            stopIfRequested(&stop_);
            if (only && only->count(names[i]) == 0) continue;
            TableResult table;
            TableJob job{planner_.startPlan(names[i]), table, static_cast<long long>(i) + 1};
            if (job.plan.outcome != TableOutcome::NotFound) continue;  // skipped, a view: a run writes nothing there
            observer_.tableStarted(job.place, tableCount);
            verify(lane_, job);
        }
    }
    for (std::optional<TableVerdict>& verdict : verdicts)
        if (verdict) verified.tables.push_back(std::move(*verdict));
}

void RunFrame::end() {
    snapshot_->end();
    lane_.restoreSession();
    // A monitor whose own thread failed has not watched the rest of the run: the run fails with it.
    destinationMonitor_.finish();
    sourceMonitor_.finish();
}

}  // namespace conversion
