#include "conversion/TableCopy.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "conversion/ClusterDestination.h"
#include "conversion/ColumnRules.h"
#include "conversion/ControleRule.h"
#include "conversion/DestinationSession.h"
#include "conversion/EventPump.h"
#include "conversion/ForeignKeys.h"
#include "conversion/InsertStatement.h"
#include "conversion/Planner.h"
#include "conversion/BulkWriter.h"
#include "conversion/ServerMonitor.h"
#include "conversion/SourceRow.h"
#include "conversion/SourceTable.h"
#include "conversion/TableLock.h"
#include "conversion/QuerySteps.h"
#include "conversion/ServerDateText.h"
#include "conversion/TimestampInstants.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "db/InsertText.h"
#include "db/RowStream.h"
#include "values/Text.h"

namespace conversion {

namespace {

// One destination column resolved for the whole table: how its value is read and from where.
struct ColumnBinding {
    ColumnForm form;
    int sourceField;  // -1: the source table lacks the column
    bool destinationClock = false;  // see ColumnPlan
};

// While a table's session is on UTC for its instants, a wall clock bound for a TIMESTAMP column is
// read in the session's own zone, converted by the server: the first value is the bound text when it
// is a date-time, else NULL (no conversion, no warning), the second the zone, the third the bound
// value as it is, which then goes as before. The cast keeps a fraction of a second that a prepared
// statement would otherwise cut.
constexpr const char* kDestinationClockForm = "coalesce(convert_tz(cast(? as datetime(6)),?,'+00:00'),?)";

// The plan's forms and source fields, one per column that takes part, in the insert's order.
std::vector<ColumnBinding> resolveBindings(const TablePlan& plan) {
    std::vector<ColumnBinding> bindings;
    for (const ColumnPlan& column : plan.columns)
        if (column.takesPart) bindings.push_back({column.form(), column.sourceField, column.destinationClock});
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
    // ownZone: the destination session's own zone, for wall clocks into TIMESTAMP columns while the
    // session is on UTC (see UtcSession).
    TableCopier(db::Query& source, db::Query& insert, RunObserver& observer, EventPump& pump, const TablePlan& plan,
                const InsertStatement& statement, const CopyOptions& options, TableTraits traits, RowTotal& total,
                TableResult& result, const std::string& ownZone)
        : source_(source),
          destination_(insert.connection()),
          observer_(observer),
          table_(plan.table),
          result_(result),
          pump_(pump),
          total_(total),
          stop_(options.stop),
          transactional_(traits.transactional),
          bindings_(resolveBindings(plan)),
          values_(bindings_.size()),
          clocks_(bindings_.size()) {
        std::vector<std::string> names;
        for (const InsertColumn& column : statement.columns) names.push_back(column.name);
        for (std::size_t i = 0; i < bindings_.size(); ++i)
            if (bindings_[i].sourceField < 0) result_.missingColumns.push_back(names[i]);
        // Without a "controle" column the rule asks the text query, whose failure names it.
        if (plan.controleRule) controle_.emplace(source_, insert, controleValue(statement, values_));
        zone_.setText(ownZone);
        std::vector<db::ColumnType> types;  // per value
        for (std::size_t i = 0; i < bindings_.size(); ++i) {
            const db::ColumnType type = parameterColumnType(statement.columns[i].typeText);
            if (bindings_[i].destinationClock) {
                forms_.resize(i + 1);
                forms_[i] = kDestinationClockForm;
                valuePointers_.insert(valuePointers_.end(), {&clocks_[i], &zone_, &values_[i]});
                types.insert(types.end(), {db::ColumnType::Other, db::ColumnType::Other, type});
            } else {
                valuePointers_.push_back(&values_[i]);
                types.push_back(type);
            }
        }
        if (!forms_.empty()) forms_.resize(bindings_.size());
        // A table without transactions keeps what a failed copy wrote: its rows before, to tell.
        if (!transactional_) rowsBefore_ = countRows(destination_, table_).value_or(0);
        // A table whose only column is "idponto" has nothing to bind: its rows go one by one.
        if (!options.oneInsertPerRow && !statement.columns.empty()) {
            traits.columnTypes = std::move(types);
            traits.valueForms = forms_;
            bulk_.emplace(destination_, table_, names, traits, options.bulk);
        } else {
            head_ = db::insertHead(table_, names);
        }
    }

    // Copies every row, then lets the table go (`lock`: a table without transactions held since
    // before its delete); a failure leaves (the table's transaction, if any, is then rolled back).
    void run(SourceRows& rows, std::optional<TableLock>& lock) {
        try {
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
        } catch (...) {
            tellWhatStays();
            throw;
        }
        result_.read = n_;
        result_.inserted = n_ - tally_.refused;
        tellTally();
    }

private:
    void tellTally() {
        result_.refused = tally_.refused;
        result_.firstRefusal = tally_.firstRefusal;
        result_.adjusted = tally_.adjusted;
        result_.firstWarning = tally_.firstWarning;
    }

    // The copy failed or was stopped: the rows read so far, and the rows that stay in the table.
    // A transaction takes back all of them; a table without one keeps what the server took, which
    // a count tells (the link may have lost a statement's answer, not its rows), else the rows it
    // acknowledged.
    void tellWhatStays() noexcept {
        result_.read = n_;
        long long acknowledged = sentRows_ - tally_.refused;
        if (bulk_) {
            bulk_->abandon();
            tally_ = bulk_->tally();
            acknowledged = static_cast<long long>(bulk_->storedRows()) - rowsBefore_;
        }
        tellTally();
        if (transactional_) return;
        result_.inserted = std::max(0LL, acknowledged);
        try {
            if (const auto now = rowsNowIn()) result_.inserted = std::max(0LL, *now - rowsBefore_);
        } catch (...) {
            // what the server acknowledged is all there is to tell
        }
    }

    // The table's rows now: on the run's link, which holds the table, or after that link was lost
    // on a link of its own. Nothing when neither can count them.
    std::optional<long long> rowsNowIn() {
        // A stop interrupts the link's statements every little while: a count may meet one.
        for (int attempt = 0; attempt < 3; ++attempt) {
            try {
                return countRows(destination_, table_);
            } catch (const db::BrokenConnection&) {
                break;  // the server let go of the link and of its hold on the table
            } catch (const std::exception&) {
                if (attempt == 2) return std::nullopt;  // the link still holds the table: no other may count
            }
        }
        db::LinkSettings settings = destination_.linkSettings();
        settings.connectTimeoutSeconds = 5;
        db::Connection counter("TableCount");
        counter.setLinkSettings(settings);
        counter.connect();
        // A server that has not noticed the lost link yet may still hold the table for it.
        counter.executeStatement("set session lock_wait_timeout = 5");
        return countRows(counter, table_);
    }

    static std::optional<long long> countRows(db::Connection& link, const std::string& table) {
        const auto rows = link.textRows("select count(*) from " + db::quoteIdentifier(table));
        if (rows.empty() || rows.front().empty() || !rows.front().front()) return std::nullopt;
        return std::stoll(*rows.front().front());
    }

    // The counter shows once the table's count is in, which a big table's copy does not wait for;
    // meanwhile the status tells that it is being counted. The last row's always shows, with the
    // true total.
    void showCounter(bool last = false) {
        const std::optional<long long> total = last ? std::optional(total_.wait(n_, stop_)) : total_.ifKnown();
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
            stopIfRequested(stop_);
        }
        bindRow(bindings_, row, values_);
        if (controle_) controle_->apply(row);
        for (std::size_t i = 0; i < bindings_.size(); ++i) {
            if (!bindings_[i].destinationClock) continue;
            const db::ParamValue& value = values_[i];
            if (value.kind == db::ParamValue::Kind::Text && isServerDateTimeText(value.text))
                clocks_[i].copyText(value.text);
            else
                clocks_[i].clear();
        }
        if (bulk_) {
            bulk_->addRow(valuePointers_);
            return;
        }
        statement_.assign(head_);
        db::appendValueList(statement_, valuePointers_, destination_, forms_);
        sendRow(destination_, statement_, tally_);
        ++sentRows_;
    }

    db::Query& source_;
    db::Connection& destination_;
    RunObserver& observer_;
    const std::string& table_;
    TableResult& result_;
    EventPump& pump_;
    RowTotal& total_;
    const StopRequest* stop_;
    const bool transactional_;
    long long rowsBefore_ = 0;  // without transactions: the table's rows before its copy
    long long sentRows_ = 0;  // one row at a time: the rows the server answered
    const std::vector<ColumnBinding> bindings_;
    std::vector<db::ParamValue> values_;  // the row's values, in column order
    std::vector<db::ParamValue> clocks_;  // per column: a wall clock to convert (destinationClock only)
    db::ParamValue zone_;  // the zone it is read in
    db::ValueForms forms_;  // none unless a column has a wall clock to convert
    std::vector<const db::ParamValue*> valuePointers_;  // one per marker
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

void ImportaTabelas(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                    RunObserver& observer, RunResult& result, const CopyOptions& options) {
    EventPump pump(observer);
    db::Query insert{"qySQL", destination, regional};
    db::Query reader{"tbParadox", source, regional};

    observer.logLine("Iniciando importação");
    observer.logLine("");

    // Every link of the run on each server, the stream's and the counts' too, watched by one
    // monitor: its waits shown, its statements interrupted on a stop, a dead link ending the run.
    ServerMonitor destinationMonitor(destination, observer, options.watch, WatchedSide{"Destino", false}, options.stop);
    ServerMonitor sourceMonitor(source, observer, options.watch, WatchedSide{"Origem", true}, options.stop);
    DestinationSession session(insert);
    Planner planner(destination, source);
    result.cluster = planner.cluster();
    // One link for every streamed table of the run, logged in at the first.
    db::RowStream stream(source, db::RowStream::Limits{options.readRows, options.readBytes, options.readAhead,
                                                       options.readAheadBytes, 86400});
    bool streamRefused = false;  // the source refused the stream its link: big tables are read whole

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
        const auto started = std::chrono::steady_clock::now();
        pump.runNow();

        std::optional<OpenedSource> opened;
        {
            const StepNotice reading(observer, "Lendo registros: " + name);
            // Opened for its rows: the table's judgement costs no question of its own.
            planner.finishPlan(plan, reader, [&](db::Query& query, const TablePlan& planned) {
                const auto estimate = planned.estimate ? std::optional(planned.estimate->rows) : std::nullopt;
                const bool bulky =
                    planned.estimate && planned.estimate->bytes > static_cast<long long>(options.streamAboveBytes);
                opened.emplace(openSourceTable(query, name, planned.readWhole, options.streamAbove, estimate,
                                               planned.instants.selectList(), bulky));
            });
        }
        if (plan.outcome == TableOutcome::NotFound) {
            observer.logLine("Tabela: " + name + " - NÃO ENCONTRADA ");
            table.outcome = TableOutcome::NotFound;
            continue;
        }
        const bool streamed = opened->streamed && streamLinkIn(stream, observer, streamRefused);
        observer.logLine("Tabela: " + name);

        const bool inTransaction = plan.transactional;
        const TableTraits traits{inTransaction, opened->expected, {}, {}};
        const bool replacing = observer.deleteBeforeCopy();
        // Into a cluster, a transaction past its write-set limits would be refused at the commit:
        // a table's delete and inserts replicate in fragments once they grow near the limits, still
        // committed whole. Sizes are not asked beforehand: a server's estimates may lag far behind.
        if (result.cluster) table.engine = plan.engine;
        const FragmentSize fragmentsOf =
            result.cluster && inTransaction ? fragmentSize(*result.cluster) : FragmentSize{};
        table.fragmented = fragmentsOf.size > 0;
        FragmentedReplication fragments(destination, fragmentsOf);
        TableTransaction transaction(destination, inTransaction);
        // Another run's delete and inserts must not come between ours: a table without
        // transactions is held from before its delete to after its last insert.
        std::optional<TableLock> lock;
        if (!inTransaction) {
            const StepNotice waiting(observer, "Aguardando a tabela: " + name);
            lock.emplace(destination, name, replacing);
        }
        if (replacing) {
            const StepNotice deleting(observer, "Apagando registros: " + name);
            executeStatement(insert, "delete from " + db::quoteIdentifier(name));
        }

        const InsertStatement statement = buildInsertStatement(name, plan.insertLayout());
        insert.close();
        insert.setSql(statement.lines);
        db::RowStream* rows = nullptr;
        if (streamed) {
            stream.open("select " + plan.instants.selectList() + " from " + db::quoteIdentifier(name));
            rows = &stream;
        } else if (opened->streamed) {
            openStatement(reader, "select " + plan.instants.selectList() + " from " + db::quoteIdentifier(name));
        }
        SourceRows sourceRows(reader, rows);
        UtcSession utc(destination, !plan.instants.columns.empty());
        TableCopier(reader, insert, observer, pump, plan, statement, options, traits, opened->total, table,
                    utc.ownZone())
            .run(sourceRows, lock);
        utc.restore();
        transaction.commit();
        fragments.restore();

        table.outcome = TableOutcome::Copied;
        table.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        logTableDone(observer, table);
        if (result.cluster && !table.engine.empty() && !replicates(*result.cluster, table.engine)) {
            table.notReplicated = true;
            observer.logLine(notReplicatedLine(*result.cluster, name, table.engine));
        }
        pump.runNow();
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
