#include "conversion/VerifyRun.h"

#include <atomic>
#include <chrono>
#include <optional>

#include "conversion/DestinationSession.h"
#include "conversion/Planner.h"
#include "conversion/RunFrame.h"
#include "conversion/ServerMonitor.h"
#include "conversion/SourceRows.h"
#include "conversion/SourceTable.h"
#include "conversion/TableCopier.h"
#include "conversion/TableRun.h"
#include "db/Identifier.h"
#include "db/JoiningThread.h"
#include "values/Text.h"

namespace conversion {

namespace {

// The session's twin of a destination table: its columns, types, keys and engine, none of its rows,
// foreign keys or triggers; dropped when the table's verify is over, however it ends.
class TwinTable {
public:
    TwinTable(db::Connection& link, const std::string& table, const std::string& twin) : link_(link), twin_(twin) {
        link_.executeStatement("create temporary table " + db::quoteIdentifier(twin_) + " like " +
                               db::quoteIdentifier(table));
    }
    ~TwinTable() {
        try {
            link_.executeStatement("drop temporary table if exists " + db::quoteIdentifier(twin_));
        } catch (...) {
            // a lost link takes the session's temporary tables with it
        }
    }
    TwinTable(const TwinTable&) = delete;
    TwinTable& operator=(const TwinTable&) = delete;

private:
    db::Connection& link_;
    std::string twin_;
};

// A column as the comparison reads it: texts and bytes as bytes, a FLOAT through a double.
ComparedColumn comparedColumn(const ColumnPlan& column) {
    const DeclaredType& type = column.type;
    ComparedColumn compared{column.name, false, false};
    if (type.kind == DestinationKind::Text && !type.numberText && type.serverType == ServerType::None)
        compared.asBytes = true;
    compared.singleFloat = values::startsWithIgnoringCase(type.text, 0, "float");
    return compared;
}

}  // namespace

std::string verdictLine(const TableVerdict& verdict) {
    const TableDifference& d = verdict.difference;
    if (d.agrees()) return "Tabela: " + verdict.table + " - CONFERE (" + std::to_string(d.expectedRows) + " registros)";
    return "Tabela: " + verdict.table + " - DIFERE: " + std::to_string(d.missing) + " faltando, " +
           std::to_string(d.extra) + " a mais, " + std::to_string(d.different) + " diferentes";
}

// The twin filled as a run fills the table, through the same plan and insert path, under its name.
void VerifyRun::fillTwin(OpenedSource& opened) {
    const TablePlan& plan = job_.plan;
    TablePlan twinPlan = plan;
    twinPlan.insertInto = twin_;
    // A big table's count holds the query's link meanwhile: only a stream reads it.
    const bool streamed = opened.streamed;
    db::RowStream* rows = nullptr;
    const std::string select = "select " + plan.instants.selectList() + " from " + db::quoteIdentifier(plan.table);
    if (streamed) {
        lane_.stream.open(select);
        rows = &lane_.stream;
    }
    SourceRows sourceRows(lane_.reader, rows);
    TableTransaction transaction(lane_.destination, plan.transactional);
    UtcSession utc(lane_.destination, !plan.instants.columns.empty());
    TableResult filled;
    std::optional<TableLock> noLock;
    TableCopier(run_, lane_, twinPlan, opened, filled, utc.ownZone()).run(sourceRows, noLock);
    utc.restore();
    transaction.commit();
    opened.total.wait(run_.stop());  // the query's link back (an empty table never waited for it)
}

bool VerifyRun::run() {
    const auto started = std::chrono::steady_clock::now();
    TablePlan& plan = job_.plan;
    const std::string& name = plan.table;
    std::optional<OpenedSource> opened;
    openForRows(run_, lane_, plan, opened);
    // The source's hold on a table goes once its rows are read, as a run's does.
    const auto tableRead = [&](bool streamed) {
        if (!run_.snapshot) return;
        run_.snapshot->tableRead(lane_.source);
        if (streamed) run_.snapshot->tableRead(lane_.stream);
    };
    if (plan.outcome == TableOutcome::NotFound) {
        tableRead(false);
        return false;
    }
    if (!opened->streamed) tableRead(false);
    verdict_.table = name;

    std::vector<ComparedColumn> columns;
    for (const ColumnPlan& column : plan.columns)
        if (column.takesPart()) columns.push_back(comparedColumn(column));
    const TwinTable twin(lane_.destination, name, twin_);
    // The table's own fingerprint is taken while the twin fills, on a link of its own (made like the
    // lane's, so the server's monitor watches it and a stop ends it), logged in and used on its thread.
    db::Connection side(lane_.destination.name() + "-conferencia");
    side.setLinkSettings(lane_.destination.linkSettings());
    Fingerprint tablePrint;
    std::atomic<bool> abandoned{false};
    db::JoiningThread printing;
    printing.start([&] {
        side.connect();
        if (!abandoned.load()) tablePrint = tableFingerprint(side, name, columns);
    });
    try {
        fillTwin(*opened);
        if (opened->streamed) tableRead(true);
    } catch (...) {
        // Nobody waits for the fingerprint any more: its statement ends with its link.
        abandoned.store(true);
        side.activity()->shutDown();
        throw;
    }

    {
        const StepNotice comparing(lane_.observer(), "Comparando registros: " + name);
        printing.join();
        verdict_.difference = compareTables(lane_.destination, twin_, name, columns,
                                            matchingKey(lane_.destination, name, columns), &tablePrint);
    }
    verdict_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    lane_.observer().logLine(verdictLine(verdict_));
    for (const std::string& example : verdict_.difference.examples) lane_.observer().logLine(example);
    lane_.ticker.tickNow();
    return true;
}

void verifyTables(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                  RunObserver& observer, VerifyResult& result, const CopyOptions& options,
                  const std::set<std::string>* only) {
    RunResult run;  // the frame's record: the cluster, the lanes, the snapshot
    RunFrame frame(destination, source, regional, observer, options, run, FrameUse::VerifyOnly);
    frame.verifyTables(result, only);
    frame.end();
}

}  // namespace conversion
