#include "conversion/TableCopy.h"

#include <optional>
#include <set>
#include <string>

#include "conversion/DestinationSession.h"
#include "conversion/Ticker.h"
#include "conversion/ForeignKeys.h"
#include "conversion/Planner.h"
#include "conversion/StatementInterrupt.h"
#include "conversion/TableRun.h"
#include "db/Query.h"
#include "db/RowStream.h"

namespace conversion {

// The run session: the destination's session settings for the run, the walk over the destination's
// tables, each copied by a TableRun, and the log around them.
void ImportaTabelas(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                    RunObserver& observer, RunResult& result, const CopyOptions& options) {
    Ticker ticker(observer);
    db::Query reader{"tbParadox", source, regional};

    observer.logLine("Iniciando importação");
    observer.logLine("");
    DestinationSession session(destination);

    // A statement that takes long is told with what the server says of it, asked on links of the
    // watches' own: the destination's link on its server; the source's and the stream's on theirs.
    std::optional<StatementWatch> destinationWatch, sourceWatch;
    if (observer.serverStateFromAnyThread()) {
        destinationWatch.emplace(destination, observer, options.watch, WatchedSide{"Destino", false});
        destinationWatch->watch(connectionIdOf(destination));
        sourceWatch.emplace(source, observer, options.watch, WatchedSide{"Origem", true});
        sourceWatch->watch(connectionIdOf(source));
    }
    // A stop interrupts the statements of the run's links, from links of its own on each server;
    // gone before the session is put back.
    StatementInterrupt destinationInterrupt(destination, options.stop);
    StatementInterrupt sourceInterrupt(source, options.stop);
    if (options.stop) {
        destinationInterrupt.watch(connectionIdOf(destination));
        sourceInterrupt.watch(connectionIdOf(source));
    }
    // The stream's link, logged in at the first streamed table, is watched as the source's own.
    const auto watchStream = [&](unsigned long long streamId) {
        if (sourceWatch) sourceWatch->watch(streamId);
        sourceInterrupt.watch(streamId);
    };

    Planner planner(destination, source);
    result.cluster = planner.cluster();
    // One link for every streamed table of the run, logged in at the first.
    db::RowStream stream(source, db::RowStream::Limits{options.readRows, options.readBytes, options.readAhead,
                                                       options.readAheadBytes, 86400});
    CopyRun run{destination, reader, stream, planner, observer, ticker, options, result.cluster, watchStream};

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
