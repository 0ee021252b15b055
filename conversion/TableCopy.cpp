#include "conversion/TableCopy.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "conversion/DestinationSession.h"
#include "conversion/Ticker.h"
#include "conversion/ForeignKeys.h"
#include "conversion/Planner.h"
#include "conversion/ServerMonitor.h"
#include "conversion/SourceSnapshot.h"
#include "conversion/TableRun.h"
#include "db/Query.h"
#include "db/RowStream.h"

namespace conversion {

namespace {

// The tables whose source the run reads: all but the skipped ones and the destination's views.
std::vector<std::string> tablesRead(Planner& planner) {
    std::vector<std::string> read;
    for (const std::string& name : planner.tables()) {
        const TableOutcome outcome = planner.startPlan(name).outcome;
        if (outcome != TableOutcome::Skipped && outcome != TableOutcome::View) read.push_back(name);
    }
    return read;
}

}  // namespace

// The run session: the destination's session settings for the run, the walk over the destination's
// tables, each copied by a TableRun, and the log around them.
void ImportaTabelas(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                    RunObserver& observer, RunResult& result, const CopyOptions& options) {
    Ticker ticker(observer);
    db::Query reader{"tbParadox", source, regional};

    observer.logLine("Iniciando importação");
    observer.logLine("");
    // Every link of the run on each server, the stream's and the counts' too, watched by one
    // monitor: its waits shown, its statements interrupted on a stop, a dead link ending the run.
    // They outlast the session's settings, whose putting back a silent link would otherwise hold.
    ServerMonitor destinationMonitor(destination, observer, options.watch, WatchedSide{"Destino", false}, options.stop);
    ServerMonitor sourceMonitor(source, observer, options.watch, WatchedSide{"Origem", true}, options.stop);
    DestinationSession session(destination);

    Planner planner(destination, source);
    result.cluster = planner.cluster();
    // One link for every streamed table of the run, logged in as the run starts to be in its snapshot.
    db::RowStream stream(source, db::RowStream::Limits{options.readRows, options.readBytes, options.readAhead,
                                                       options.readAheadBytes, 86400});
    const bool streaming = streamLinkIn(stream, observer);
    // Every source read of the run from here on shows the source as it is now.
    SnapshotLinks links{{&source}, {}};
    if (streaming) links.streams.push_back(&stream);
    SourceSnapshot snapshot(links, tablesRead(planner),
                            SnapshotOptions{options.lockSourceTables, planner.intoItself()});
    result.snapshot = snapshot.description();
    for (const std::string& line : snapshotLogLines(snapshot.description())) observer.logLine(line);
    CopyRun run{destination, reader, stream, planner, observer, ticker, options, result.cluster, snapshot, !streaming};

    const auto tableCount = static_cast<long long>(planner.tables().size());
    long long place = 0;
    for (const std::string& name : planner.tables()) {
        stopIfRequested(options.stop);
        observer.tableStarted(++place, tableCount);
        TableResult& table = result.tables.emplace_back();
        table.table = name;
        TablePlan plan = planner.startPlan(name);
        if (plan.outcome == TableOutcome::Skipped) {
            table.outcome = TableOutcome::Skipped;
            continue;
        }
        if (plan.outcome == TableOutcome::View) {
            observer.logLine("Tabela: " + name + " - VISÃO, ignorada");
            table.outcome = TableOutcome::View;
            continue;
        }
        TableRun(run, plan, table).run();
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

    session.restore();
}

}  // namespace conversion
