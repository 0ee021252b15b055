#include "conversion/TableCopy.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversion/ForeignKeys.h"
#include "conversion/Lane.h"
#include "conversion/Planner.h"
#include "conversion/RunContext.h"
#include "conversion/ServerMonitor.h"
#include "conversion/SourceSnapshot.h"
#include "conversion/SourceTable.h"
#include "conversion/TableJob.h"
#include "conversion/TableRun.h"

namespace conversion {

// The run session: the destination's session settings for the run, the walk over the destination's
// tables, each copied by a TableRun, and the log around them.
void ImportaTabelas(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                    RunObserver& observer, RunResult& result, const CopyOptions& options) {
    observer.logLine("Iniciando importação");
    observer.logLine("");
    // Every link of the run on each server, the streams' and the counts' too, watched by one
    // monitor: its waits shown, its statements interrupted on a stop, a dead link ending the run.
    // They outlast the lanes' session settings, whose putting back a silent link would otherwise hold.
    ServerMonitor destinationMonitor(destination, observer, options.watch, WatchedSide{"Destino", false}, options.stop);
    ServerMonitor sourceMonitor(source, observer, options.watch, WatchedSide{"Origem", true}, options.stop);
    Lane lane(source, destination, regional, observer, options);

    Planner planner(destination, source);
    result.cluster = planner.cluster();
    RunContext run{planner, observer, options, result.cluster};
    // The lane's stream logs in now, to be in the run's snapshot: every source read of the run from
    // here on shows the source as it is now.
    SnapshotLinks links{{&lane.source}, {}};
    if (streamLinkIn(lane.stream, observer, run.streamRefused)) links.streams.push_back(&lane.stream);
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

    const auto tableCount = static_cast<long long>(planner.tables().size());
    long long place = 0;
    for (const std::string& name : planner.tables()) {
        stopIfRequested(options.stop);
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
