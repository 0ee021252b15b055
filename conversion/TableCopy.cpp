#include "conversion/TableCopy.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversion/ForeignKeys.h"
#include "conversion/Lane.h"
#include "conversion/LaneCount.h"
#include "conversion/LaneLog.h"
#include "conversion/LaneRun.h"
#include "conversion/Planner.h"
#include "conversion/RunContext.h"
#include "conversion/ServerMonitor.h"
#include "conversion/SourceSnapshot.h"
#include "conversion/SourceTable.h"
#include "conversion/TableJob.h"
#include "conversion/TableRun.h"

namespace conversion {

namespace {

// The lanes the run copies on: as asked, or chosen (LaneCount.h), for the tables it may copy.
unsigned lanesFor(Planner& planner, db::Connection& source, db::Connection& destination, unsigned requested,
                  const std::optional<ClusterNode>& cluster) {
    long long tables = 0;
    for (const std::string& name : planner.tables())
        if (planner.startPlan(name).outcome == TableOutcome::NotFound) ++tables;  // to be judged by its source
    if (tables < 2) return 1;
    return chooseLanes(laneFacts(source, destination, requested, tables, cluster)).lanes;
}

}  // namespace

// The run session: the destination's session settings for the run, the walk over the destination's
// tables, each copied by a TableRun, and the log around them.
void ImportaTabelas(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                    RunObserver& observer, RunResult& result, const CopyOptions& options) {
    observer.logLine("Iniciando importação");
    observer.logLine("");
    // The stop every lane and monitor looks at: the operator's, and a lane's failure too.
    StopRequest stop(options.stop);
    CopyOptions shared = options;
    shared.stop = &stop;
    // Every link of the run on each server, the streams' and the counts' too, watched by one
    // monitor: its waits shown, its statements interrupted on a stop, a dead link ending the run.
    // They outlast the lanes' session settings, whose putting back a silent link would otherwise hold.
    MonitorFront monitors(observer);
    ServerMonitor destinationMonitor(destination, monitors, shared.watch, WatchedSide{"Destino", false}, &stop);
    ServerMonitor sourceMonitor(source, monitors, shared.watch, WatchedSide{"Origem", true}, &stop);
    Lane lane(source, destination, regional, observer, shared);

    Planner planner(destination, source);
    result.cluster = planner.cluster();
    RunContext run{planner, observer, shared, result.cluster};

    // Every lane's links are logged in before the snapshot, so that every source read of the run,
    // on every lane, shows the source as it is now.
    const unsigned wanted =
        options.jobs == 1 ? 1 : lanesFor(planner, source, destination, options.jobs, result.cluster);
    const std::vector<std::unique_ptr<Lane>> more = moreLanes(lane, wanted, regional, shared, observer);
    std::vector<Lane*> lanes{&lane};
    for (const auto& other : more) lanes.push_back(other.get());
    result.lanes = static_cast<int>(lanes.size());
    SnapshotLinks links;
    for (Lane* each : lanes) {
        links.connections.push_back(&each->source);
        if (streamLinkIn(each->stream, observer, run.streamRefused)) links.streams.push_back(&each->stream);
    }
    SourceSnapshot snapshot(links, planner.tablesRead(),
                            SnapshotOptions{options.lockSourceTables, planner.intoItself()});
    run.snapshot = &snapshot;
    result.snapshot = snapshot.description();
    for (const std::string& line : snapshotLogLines(snapshot.description())) observer.logLine(line);

    // Said once, before any table: what a trigger writes into a table the run then empties is lost.
    if (!planner.triggers().empty() && observer.deleteBeforeCopy()) {
        const std::set<std::string> emptied = planner.tablesToEmpty();
        for (const TableTrigger& trigger : planner.triggers()) {
            if (emptied.count(trigger.table) == 0) continue;  // never fired by this run
            const std::vector<std::string> lost = emptiedBy(trigger, emptied);
            if (!lost.empty()) observer.logLine(triggerWarningLine(trigger, lost));
        }
    }

    if (lanes.size() > 1) {
        runOnLanes(run, lanes, monitors, stop, result);
    } else {
        const auto tableCount = static_cast<long long>(planner.tables().size());
        long long place = 0;
        for (const std::string& name : planner.tables()) {
            stopIfRequested(&stop);
            observer.tableStarted(++place, tableCount);
            TableResult& table = result.tables.emplace_back();
            table.table = name;
            TableJob job{planner.startPlan(name), table, place};
            if (job.plan.outcome == TableOutcome::Skipped) {
                table.outcome = TableOutcome::Skipped;
                continue;
            }
            if (job.plan.outcome == TableOutcome::View) {
                observer.logLine("Tabela: " + name + " - VISÃO, ignorada");
                table.outcome = TableOutcome::View;
                continue;
            }
            if (job.plan.outcome == TableOutcome::Sequence) {
                observer.logLine("Tabela: " + name + " - SEQUÊNCIA, ignorada");
                table.outcome = TableOutcome::Sequence;
                continue;
            }
            TableRun(run, lane, job).run();
        }
    }
    snapshot.end();

    // The checks were off: the keys that the tables written may have broken are told, the run
    // stays what it was.
    std::set<std::string> written;
    for (const TableResult& table : result.tables)
        if (table.outcome == TableOutcome::Copied) written.insert(table.table);
    if (!written.empty()) {
        const StepNotice checking(observer, "Conferindo chaves estrangeiras");
        result.brokenKeys = brokenForeignKeys(destination, written);
    }
    for (const BrokenForeignKey& key : result.brokenKeys) observer.logLine(brokenKeyLine(key));

    lane.restoreSession();
    // A monitor whose own thread failed has not watched the rest of the run: the run fails with it.
    destinationMonitor.finish();
    sourceMonitor.finish();
}

}  // namespace conversion
