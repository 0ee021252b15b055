#include "conversion/TableRun.h"

#include <string>

#include "conversion/SourceRows.h"
#include "conversion/TableCopier.h"
#include "db/Identifier.h"

namespace conversion {

void logTableDone(RunObserver& observer, const TableResult& table) {
    observer.appendToLastLine(" OK!");
    if (table.refused > 0)
        observer.logLine("Registros recusados: " + std::to_string(table.refused) + " - " + table.firstRefusal);
    if (table.adjusted > 0)
        observer.logLine("Valores ajustados pelo servidor: " + std::to_string(table.adjusted) + " - " +
                         table.firstWarning);
}

void TableRun::run() {
    started_ = std::chrono::steady_clock::now();
    lane_.ticker.tickNow();
    if (!open()) {
        tableRead(false);
        return;
    }
    // Rows held whole need the source no more: its hold on the table goes before the destination's
    // (a table copied into itself is locked for writing next).
    if (!streamed_) tableRead(false);
    begin();
    if (replacing_) deleteRows();
    copy();
    const std::exception_ptr lostLink = commit();
    tell();
    if (lostLink) tableCommit_->rethrowNote(lostLink, lane_.observer());
}

void openForRows(RunContext& run, Lane& lane, TablePlan& plan, std::optional<OpenedSource>& opened) {
    const CopyOptions& options = run.options;
    const StepNotice reading(lane.observer(), "Lendo registros: " + plan.table);
    // Opened for its rows: the table's judgement costs no question of its own.
    run.planner.finishPlan(plan, lane.reader, [&](db::Query& query, const TablePlan& planned) {
        const auto estimate = planned.estimate ? std::optional(planned.estimate->rows) : std::nullopt;
        const bool bulky =
            planned.estimate && planned.estimate->bytes > static_cast<long long>(options.streamAboveBytes);
        opened.emplace(openSourceTable(query, planned.table, planned.readWhole || run.streamRefused,
                                       options.streamAbove, estimate, planned.instants.selectList(), bulky));
    });
}

bool TableRun::open() {
    const std::string& name = plan_.table;
    openForRows(run_, lane_, plan_, opened_);
    if (plan_.outcome == TableOutcome::NotFound) {
        lane_.observer().logLine("Tabela: " + name + " - NÃO ENCONTRADA ");
        table_.outcome = TableOutcome::NotFound;
        return false;
    }
    streamed_ = opened_->streamed;
    lane_.observer().logLine("Tabela: " + name);
    return true;
}

void TableRun::begin() {
    const std::string& name = plan_.table;
    const bool inTransaction = plan_.transactional;
    replacing_ = lane_.observer().deleteBeforeCopy();
    // Into a cluster, a transaction past its write-set limits would be refused at the commit:
    // a table's delete and inserts replicate in fragments once they grow near the limits, still
    // committed whole. Sizes are not asked beforehand: a server's estimates may lag far behind.
    if (run_.cluster) table_.engine = plan_.engine;
    const FragmentSize fragmentsOf = run_.cluster && inTransaction ? fragmentSize(*run_.cluster) : FragmentSize{};
    table_.fragmented = fragmentsOf.size > 0;
    fragments_.emplace(lane_.destination, fragmentsOf);
    transaction_.emplace(lane_.destination, inTransaction);
    tableCommit_.emplace(lane_.destination, name, inTransaction, replacing_);
    if (!inTransaction) {
        const StepNotice waiting(lane_.observer(), "Aguardando a tabela: " + name);
        lock_.emplace(lane_.destination, name, replacing_);
    }
}

void TableRun::deleteRows() {
    const StepNotice deleting(lane_.observer(), "Apagando registros: " + plan_.table);
    lane_.destination.executeStatement("delete from " + db::quoteIdentifier(plan_.table));
    tableCommit_->deleted(static_cast<long long>(lane_.destination.affectedRows()));
}

void TableRun::copy() {
    const std::string& name = plan_.table;
    db::RowStream* rows = nullptr;
    const std::string select = "select " + plan_.instants.selectList() + " from " + db::quoteIdentifier(name);
    if (streamed_) {
        lane_.stream.open(select);
        rows = &lane_.stream;
    }
    SourceRows sourceRows(lane_.reader, rows);
    UtcSession utc(lane_.destination, !plan_.instants.columns.empty());
    TableCopier(run_, lane_, plan_, *opened_, table_, utc.ownZone()).run(sourceRows, lock_);
    utc.restore();
    if (streamed_) {
        // The count gives the query's link back (an empty table's copy never waited for it).
        opened_->total.wait(run_.stop());
        tableRead(true);
    }
}

void TableRun::tableRead(bool streamed) {
    if (!run_.snapshot) return;
    run_.snapshot->tableRead(lane_.source);
    if (streamed) run_.snapshot->tableRead(lane_.stream);
}

// A commit whose answer was lost and that a count shows made: told as copied, then the run ends.
std::exception_ptr TableRun::commit() {
    const std::exception_ptr lostLink = tableCommit_->commit(*transaction_, table_, lane_.observer());
    if (!lostLink) fragments_->restore();
    return lostLink;
}

void TableRun::tell() {
    table_.outcome = TableOutcome::Copied;
    table_.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    logTableDone(lane_.observer(), table_);
    if (run_.cluster && !table_.engine.empty() && !replicates(*run_.cluster, table_.engine)) {
        table_.notReplicated = true;
        lane_.observer().logLine(notReplicatedLine(*run_.cluster, plan_.table, table_.engine));
    }
    lane_.ticker.tickNow();
}

}  // namespace conversion
