#include "conversion/TableCopy.h"

#include <algorithm>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "conversion/ClusterDestination.h"
#include "conversion/ColumnRules.h"
#include "conversion/ControleRule.h"
#include "conversion/DestinationSession.h"
#include "conversion/EventPump.h"
#include "conversion/InsertStatement.h"
#include "conversion/BulkWriter.h"
#include "conversion/SourceRow.h"
#include "conversion/SourceTable.h"
#include "conversion/TableLock.h"
#include "conversion/QuerySteps.h"
#include "conversion/TimestampInstants.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "db/InsertText.h"
#include "db/RowStream.h"
#include "values/Text.h"

namespace conversion {

namespace {

using Layout = std::vector<std::pair<std::string, std::string>>;  // column name and declared type

// Every destination table's columns, in table order, asked once per run: one question instead of a
// "show fields from" per table, the same names and type texts.
std::map<std::string, Layout> destinationLayouts(db::Connection& destination) {
    std::map<std::string, Layout> layouts;
    for (const auto& row : destination.textRows(
             "select table_name, column_name, column_type from information_schema.columns "
             "where table_schema = database() order by table_name, ordinal_position"))
        if (row.size() == 3 && row[0] && row[1] && row[2]) layouts[*row[0]].emplace_back(*row[1], *row[2]);
    return layouts;
}

// Name and declared type of every column of the destination table; "show fields from" for a table
// the run's first look did not see.
Layout destinationColumns(const std::map<std::string, Layout>& layouts, db::Query& qyCampos, const std::string& table) {
    if (const auto found = layouts.find(table); found != layouts.end()) return found->second;
    openStatement(qyCampos, "show fields from " + db::quoteIdentifier(table));
    Layout columns;
    for (qyCampos.first(); !qyCampos.eof(); qyCampos.next())
        columns.emplace_back(qyCampos.field(0).asText(), qyCampos.field(1).asText());
    return columns;
}

// The destination's tables whose engine has transactions, asked once per run. On those a table is
// replaced in one transaction, and a failed statement leaves nothing behind, so that its rows may
// travel together and be sent again one by one.
std::set<std::string> transactionalTables(db::Connection& destination) {
    std::set<std::string> names;
    for (const auto& row : destination.textRows(
             "select t.table_name from information_schema.tables t join information_schema.engines e "
             "on e.engine = t.engine where t.table_schema = database() and e.transactions = 'YES'"))
        if (row.front()) names.insert(*row.front());
    return names;
}

// The destination's tables' engines, asked once per run, for a cluster destination only.
std::map<std::string, std::string> destinationEngines(db::Connection& destination) {
    std::map<std::string, std::string> engines;
    for (const auto& row : destination.textRows(
             "select table_name, engine from information_schema.tables where table_schema = database()"))
        if (row.size() == 2 && row[0] && row[1]) engines[*row[0]] = *row[1];
    return engines;
}

// Whether both sides are the same database of the same server: then a table is copied into
// itself, and its rows are read whole before anything is written to it.
bool sameDatabase(db::Connection& source, db::Connection& destination) {
    const std::string where = "select @@hostname, @@port, @@datadir, lower(database())";
    return source.textRows(where) == destination.textRows(where);
}

// One destination column resolved for the whole table: how its value is read and from where.
struct ColumnBinding {
    ColumnForm form;
    int sourceField;  // -1: the source table lacks the column
};

std::vector<ColumnBinding> resolveBindings(const InsertStatement& statement, const InstantReads& instants,
                                           db::Query& source) {
    std::vector<ColumnBinding> bindings;
    bindings.reserve(statement.columns.size());
    const int firstInstant = source.fieldCount() - static_cast<int>(instants.columns.size());
    for (const InsertColumn& column : statement.columns) {
        if (const int instant = instants.indexOf(column.name); instant >= 0) {
            bindings.push_back({instantForm(), firstInstant + instant});
            continue;
        }
        const int field = source.fieldIndex(column.name);
        const auto sourceKind = field < 0 ? std::nullopt : std::optional(source.fieldKind(field));
        bindings.push_back({columnForm(column.typeText, sourceKind), field});
    }
    return bindings;
}

// The row's values, one per binding, in column order.
void bindRow(const std::vector<ColumnBinding>& bindings, const SourceRow& source, std::vector<db::ParamValue>& values) {
    for (std::size_t i = 0; i < bindings.size(); ++i) {
        const ColumnBinding& binding = bindings[i];
        if (binding.sourceField < 0) {
            bindColumnValue(binding.form, nullptr, values[i]);
        } else {
            const db::Field field = source.field(binding.sourceField);
            bindColumnValue(binding.form, &field, values[i]);
        }
    }
}

// The value the "controle" rule rebinds: that of the column whose parameter is "pcontrole", as the
// text query finds its parameters; none when the table has no such column.
db::ParamValue* controleValue(const InsertStatement& statement, std::vector<db::ParamValue>& values) {
    for (std::size_t i = 0; i < statement.columns.size(); ++i)
        if (values::lowercase(statement.columns[i].parameter) == "pcontrole") return &values[i];
    return nullptr;
}

// The source's rows, one at a time: held whole by the source query, or streamed in batches.
class SourceRows {
public:
    SourceRows(db::Query& source, db::RowStream* stream) : source_(source), stream_(stream) {}

    // Calls copy(row) for every row, in the source's order.
    template <typename Copy>
    void forEach(Copy&& copy) {
        if (!stream_) {
            const QueryRow row(source_);
            for (source_.first(); !source_.eof(); source_.next()) copy(row);
            return;
        }
        const std::size_t fields = static_cast<std::size_t>(source_.fieldCount());
        std::vector<std::string> names;
        std::vector<db::FieldKind> kinds;
        for (std::size_t i = 0; i < fields; ++i) {
            names.push_back(source_.fieldName(static_cast<int>(i)));
            kinds.push_back(source_.fieldKind(static_cast<int>(i)));
        }
        while (std::unique_ptr<db::RowBatch> batch = stream_->next()) {
            for (std::size_t r = 0; r < batch->rowCount(); ++r) copy(BatchRow(*batch, r, names, kinds, source_.settings()));
            stream_->recycle(std::move(batch));
        }
    }

private:
    class BatchRow : public SourceRow {
    public:
        BatchRow(const db::RowBatch& batch, std::size_t row, const std::vector<std::string>& names,
                 const std::vector<db::FieldKind>& kinds, const values::RegionalSettings& settings)
            : batch_(batch), row_(row), names_(names), kinds_(kinds), settings_(settings) {}
        db::Field field(int index) const override {
            const auto at = static_cast<std::size_t>(index);
            const db::FieldBytes bytes = batch_.field(row_, at);
            return db::Field(names_[at], kinds_[at], bytes.data, bytes.length, settings_);
        }

    private:
        const db::RowBatch& batch_;
        std::size_t row_;
        const std::vector<std::string>& names_;
        const std::vector<db::FieldKind>& kinds_;
        const values::RegionalSettings& settings_;
    };

    db::Query& source_;
    db::RowStream* stream_;
};

// One table's copy: its columns resolved once, then every source row bound and inserted.
class TableCopier {
public:
    TableCopier(db::DatabaseObjects& objects, RunObserver& observer, EventPump& pump, const std::string& table,
                const InsertStatement& statement, const InstantReads& instants, const CopyOptions& options,
                TableTraits traits, RowTotal& total, TableResult& result)
        : source_(objects.tbParadox),
          destination_(objects.ConexaoPortaria),
          observer_(observer),
          table_(table),
          result_(result),
          pump_(pump),
          total_(total),
          bindings_(resolveBindings(statement, instants, source_)),
          values_(bindings_.size()) {
        std::vector<std::string> names;
        for (const InsertColumn& column : statement.columns) names.push_back(column.name);
        for (std::size_t i = 0; i < bindings_.size(); ++i)
            if (bindings_[i].sourceField < 0) result_.missingColumns.push_back(names[i]);
        // Without a "controle" column the rule asks the text query, whose failure names it.
        if (values::lowercase(table) == "pontos")
            controle_.emplace(source_, objects.qySQL, controleValue(statement, values_));
        for (const db::ParamValue& value : values_) valuePointers_.push_back(&value);
        // A table whose only column is "idponto" has nothing to bind: its rows go one by one.
        if (!options.oneInsertPerRow && !statement.columns.empty()) {
            for (const InsertColumn& column : statement.columns)
                traits.columnTypes.push_back(parameterColumnType(column.typeText));
            bulk_.emplace(destination_, table, names, traits, options.bulk);
        } else {
            head_ = db::insertHead(table, names);
        }
    }

    // Copies every row, then lets the table go (`lock`: a table without transactions held since
    // before its delete); a failure leaves (the table's transaction, if any, is then rolled back).
    void run(SourceRows& rows, std::optional<TableLock>& lock) {
        rows.forEach([this](const SourceRow& row) { copyRow(row); });
        if (n_ > 0) showCounter(true);
        {
            // The last statements, and MyISAM writing out its table as it is unlocked.
            const StepNotice writing(observer_, "Gravando registros: " + table_);
            if (bulk_) {
                bulk_->finish();
                tally_ = bulk_->tally();
            }
            if (lock) lock->release();
        }
        result_.read = n_;
        result_.inserted = n_ - tally_.refused;
        result_.refused = tally_.refused;
        result_.firstRefusal = tally_.firstRefusal;
        result_.adjusted = tally_.adjusted;
        result_.firstWarning = tally_.firstWarning;
    }

private:
    // The counter shows once the table's count is in, which a big table's copy does not wait for;
    // meanwhile the status tells that it is being counted. The last row's always shows, with the
    // true total.
    void showCounter(bool last = false) {
        const std::optional<long long> total = last ? std::optional(total_.wait()) : total_.ifKnown();
        if (!total) {
            if (!counting_) counting_.emplace(observer_, "Contando registros: " + table_);
            return;
        }
        counting_.reset();
        observer_.progress(table_, n_, *total);
    }

    void copyRow(const SourceRow& row) {
        ++n_;
        if (pump_.due()) {
            showCounter();
            pump_.runNow();
        }
        bindRow(bindings_, row, values_);
        if (controle_) controle_->apply(row);
        if (bulk_) {
            bulk_->addRow(valuePointers_);
            return;
        }
        statement_.assign(head_);
        db::appendValueList(statement_, valuePointers_, destination_);
        sendRow(destination_, statement_, tally_);
    }

    db::Query& source_;
    db::Connection& destination_;
    RunObserver& observer_;
    const std::string& table_;
    TableResult& result_;
    EventPump& pump_;
    RowTotal& total_;
    const std::vector<ColumnBinding> bindings_;
    std::vector<db::ParamValue> values_;  // the row's values, in column order
    std::vector<const db::ParamValue*> valuePointers_;
    std::optional<ControleRule> controle_;  // only in "pontos"
    std::optional<StepNotice> counting_;    // while the counter waits for the table's count
    std::optional<BulkWriter> bulk_;
    std::string head_;       // one row at a time: "insert into `T`(`a`,`b`) values "
    std::string statement_;  // one row's insert, its memory reused row after row
    InsertTally tally_;
    long long n_ = 0;
};

// "Tabela: T OK!" and the lines that tell what the server did not take as it was.
void logTableDone(RunObserver& observer, const TableResult& table) {
    observer.appendToLastLine(" OK!");
    if (table.refused > 0)
        observer.logLine("Registros recusados: " + std::to_string(table.refused) + " - " + table.firstRefusal);
    if (table.adjusted > 0)
        observer.logLine("Valores ajustados pelo servidor: " + std::to_string(table.adjusted) + " - " +
                         table.firstWarning);
}

}  // namespace

void ImportaTabelas(db::DatabaseObjects& objects, RunObserver& observer, RunResult& result,
                    const CopyOptions& options) {
    EventPump pump(observer);
    db::Connection& destination = objects.ConexaoPortaria;

    observer.logLine("Iniciando importação");
    observer.logLine("");

    // A statement that takes long is told with what the server says of it, asked on links of the
    // watches' own: the destination's link on its server; the source's and the stream's on theirs.
    std::optional<StatementWatch> destinationWatch, sourceWatch;
    if (observer.serverStateFromAnyThread()) {
        destinationWatch.emplace(destination, observer, options.watch);
        destinationWatch->watch(connectionIdOf(destination));
        sourceWatch.emplace(objects.ConexaoVelmora, observer, options.watch);
        sourceWatch->watch(connectionIdOf(objects.ConexaoVelmora));
    }
    DestinationSession session(objects.qySQL);
    result.cluster = clusterOf(destination);
    const std::map<std::string, std::string> engines =
        result.cluster ? destinationEngines(destination) : std::map<std::string, std::string>{};
    const std::set<std::string> transactional = transactionalTables(destination);
    const std::map<std::string, Layout> layouts = destinationLayouts(destination);
    const bool intoItself = sameDatabase(objects.ConexaoVelmora, destination);
    const std::map<std::string, SourceEstimate> estimates = estimatedRows(objects.ConexaoVelmora);
    const TimestampColumns timestamps = sourceTimestampColumns(objects.ConexaoVelmora);
    // One link for every streamed table of the run, logged in at the first.
    db::RowStream stream(objects.ConexaoVelmora, db::RowStream::Limits{options.readRows, options.readBytes,
                                                                        options.readAhead, options.readAheadBytes,
                                                                        86400});

    openStatement(objects.qyTabelas, "show tables");
    objects.tbParadox.close();
    objects.tbParadox.clearSql();

    for (objects.qyTabelas.first(); !objects.qyTabelas.eof(); objects.qyTabelas.next()) {
        TableResult& table = result.tables.emplace_back();
        table.table = objects.qyTabelas.field(0).asText();
        if (values::lowercase(table.table) == "turnos") {
            table.outcome = TableOutcome::Skipped;
            continue;
        }
        const auto started = std::chrono::steady_clock::now();
        pump.runNow();

        const Layout columns = destinationColumns(layouts, objects.qyCampos, table.table);
        const auto estimate = estimates.find(table.table);
        const InstantReads instants = instantReads(timestamps, table.table, columns);
        auto opened = [&] {
            const StepNotice reading(observer, "Lendo registros: " + table.table);
            if (estimate == estimates.end())
                return openSourceTable(objects.tbParadox, table.table, intoItself, options.streamAbove, std::nullopt,
                                       instants.selectList());
            return openSourceTable(objects.tbParadox, table.table, intoItself, options.streamAbove,
                                   estimate->second.rows, instants.selectList(),
                                   estimate->second.bytes > static_cast<long long>(options.streamAboveBytes));
        }();
        if (!opened) {
            observer.logLine("Tabela: " + table.table + " - NÃO ENCONTRADA ");
            table.outcome = TableOutcome::NotFound;
            continue;
        }
        observer.logLine("Tabela: " + table.table);

        const bool inTransaction = transactional.count(table.table) > 0;
        const TableTraits traits{inTransaction, opened->expected, {}};
        const bool replacing = observer.deleteBeforeCopy();
        // Into a cluster, a transaction past its write-set limits would be refused at the commit:
        // a table's delete and inserts replicate in fragments once they grow near the limits, still
        // committed whole. Sizes are not asked beforehand: a server's estimates may lag far behind.
        if (const auto engine = engines.find(table.table); engine != engines.end()) table.engine = engine->second;
        const FragmentSize fragmentsOf =
            result.cluster && inTransaction ? fragmentSize(*result.cluster) : FragmentSize{};
        table.fragmented = fragmentsOf.size > 0;
        FragmentedReplication fragments(destination, fragmentsOf);
        TableTransaction transaction(destination, inTransaction);
        // Another run's delete and inserts must not come between ours: a table without
        // transactions is held from before its delete to after its last insert.
        std::optional<TableLock> lock;
        if (!inTransaction) {
            const StepNotice waiting(observer, "Aguardando a tabela: " + table.table);
            lock.emplace(destination, table.table, replacing);
        }
        if (replacing) {
            const StepNotice deleting(observer, "Apagando registros: " + table.table);
            executeStatement(objects.qySQL, "delete from " + db::quoteIdentifier(table.table));
        }

        const InsertStatement statement = buildInsertStatement(table.table, columns);
        objects.qySQL.close();
        objects.qySQL.setSql(statement.lines);
        db::RowStream* rows = nullptr;
        if (opened->streamed) {
            stream.connect();
            if (sourceWatch) sourceWatch->watch(stream.connectionId());
            stream.open("select " + instants.selectList() + " from " + db::quoteIdentifier(table.table));
            rows = &stream;
        }
        SourceRows sourceRows(objects.tbParadox, rows);
        UtcSession utc(destination, !instants.columns.empty());
        TableCopier(objects, observer, pump, table.table, statement, instants, options, traits, opened->total, table)
            .run(sourceRows, lock);
        utc.restore();
        transaction.commit();
        fragments.restore();

        table.outcome = TableOutcome::Copied;
        table.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        logTableDone(observer, table);
        if (result.cluster && !table.engine.empty() && !replicates(*result.cluster, table.engine)) {
            table.notReplicated = true;
            observer.logLine(notReplicatedLine(*result.cluster, table.table, table.engine));
        }
        pump.runNow();
    }

    session.restore();
}

}  // namespace conversion
