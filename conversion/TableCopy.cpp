#include "conversion/TableCopy.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "conversion/ColumnRules.h"
#include "conversion/ControleRule.h"
#include "conversion/DestinationSession.h"
#include "conversion/EventPump.h"
#include "conversion/InsertStatement.h"
#include "conversion/MultiRowInsert.h"
#include "conversion/SourceRow.h"
#include "conversion/QuerySteps.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "values/Text.h"

namespace conversion {

namespace {

// Name and declared type of every column of the destination table, from "show fields from".
std::vector<std::pair<std::string, std::string>> destinationColumns(db::Query& qyCampos, const std::string& table) {
    openStatement(qyCampos, "show fields from " + db::quoteIdentifier(table));
    std::vector<std::pair<std::string, std::string>> columns;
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

// The largest multi-row statement, less room for the server's own framing.
std::size_t statementLimit(db::Connection& destination) {
    const std::size_t packet = destination.maxPacketBytes();
    return packet > 4096 ? packet - 1024 : 0;
}

// Opens "select * from T" on the source. Only a table the source lacks, or one with a column the
// reads cannot take, counts as not found; any other failure (a lost link ...) leaves.
bool openSourceTable(db::Query& source, const std::string& table) {
    try {
        openStatement(source, "select * from " + db::quoteIdentifier(table));
        return true;
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError& failure) {
        if (failure.number() != db::kNoSuchTable) throw;
    } catch (const db::UnreadableColumn&) {
    }
    return false;
}

// One destination column resolved for the whole table: how its value is read and where it goes.
struct ColumnBinding {
    ColumnForm form;
    int sourceField;  // -1: the source table lacks the column
    db::Param* parameter;
};

std::vector<ColumnBinding> resolveBindings(const InsertStatement& statement, db::Query& source, db::Query& insert) {
    std::vector<ColumnBinding> bindings;
    bindings.reserve(statement.columns.size());
    for (const InsertColumn& column : statement.columns) {
        const int field = source.fieldIndex(column.name);
        const auto sourceKind = field < 0 ? std::nullopt : std::optional(source.fieldKind(field));
        bindings.push_back({columnForm(column.typeText, sourceKind), field, &insert.paramByName(column.parameter)});
    }
    return bindings;
}

void bindRow(const std::vector<ColumnBinding>& bindings, const SourceRow& source) {
    for (const ColumnBinding& binding : bindings) {
        if (binding.sourceField < 0) {
            bindColumnValue(binding.form, nullptr, *binding.parameter);
        } else {
            const db::Field field = source.field(binding.sourceField);
            bindColumnValue(binding.form, &field, *binding.parameter);
        }
    }
}

// "insert into `T`(`a`,`b`) values ": the head every multi-row statement of the table shares.
std::string multiRowHead(const std::string& table, const InsertStatement& statement) {
    std::string head = "insert into " + db::quoteIdentifier(table) + "(";
    for (std::size_t i = 0; i < statement.columns.size(); ++i) {
        if (i > 0) head += ',';
        head += db::quoteIdentifier(statement.columns[i].name);
    }
    return head + ") values ";
}

// One table's copy: its columns resolved once, then every source row bound and inserted.
class TableCopier {
public:
    TableCopier(db::DatabaseObjects& objects, RunObserver& observer, EventPump& pump, const std::string& table,
                const InsertStatement& statement, std::size_t multiRowBytes, bool transactional, TableResult& result)
        : source_(objects.tbParadox),
          insert_(objects.qySQL),
          observer_(observer),
          table_(table),
          result_(result),
          pump_(pump),
          total_(source_.recordCount()),
          bindings_(resolveBindings(statement, source_, insert_)) {
        for (std::size_t i = 0; i < bindings_.size(); ++i)
            if (bindings_[i].sourceField < 0) result_.missingColumns.push_back(statement.columns[i].name);
        if (values::lowercase(table) == "pontos") controle_.emplace(source_, insert_);
        if (multiRowBytes > 0 && total_ > 1 && transactional) {
            together_.emplace(objects.ConexaoPortaria, multiRowHead(table, statement), multiRowBytes);
            for (const ColumnBinding& binding : bindings_) values_.push_back(&binding.parameter->value());
        }
    }

    // Copies every row; a failure leaves (the table's transaction, if any, is then rolled back).
    void run() {
        for (source_.first(); !source_.eof(); source_.next()) copyRow();
        if (together_) {
            together_->finish();
            tally_ = together_->tally();
        }
        if (n_ > 0) showCounter();
        result_.read = n_;
        result_.inserted = n_ - tally_.refused;
        result_.refused = tally_.refused;
        result_.firstRefusal = tally_.firstRefusal;
        result_.adjusted = tally_.adjusted;
        result_.firstWarning = tally_.firstWarning;
    }

private:
    void showCounter() { observer_.progress(table_, n_, total_); }

    void copyRow() {
        ++n_;
        if (pump_.due()) {
            showCounter();
            pump_.runNow();
        }
        bindRow(bindings_, row_);
        if (controle_) controle_->apply(row_);
        if (together_) {
            together_->addRow(values_);
            return;
        }
        statement_.clear();
        insert_.appendStatementTo(statement_);
        sendRow(insert_.connection(), statement_, tally_);
    }

    db::Query& source_;
    QueryRow row_{source_};
    db::Query& insert_;
    RunObserver& observer_;
    const std::string& table_;
    TableResult& result_;
    EventPump& pump_;
    const int total_;
    const std::vector<ColumnBinding> bindings_;
    std::optional<ControleRule> controle_;  // only in "pontos"
    std::optional<MultiRowInsert> together_;
    std::vector<const db::ParamValue*> values_;  // the bound values, in column order
    std::string statement_;  // one row's insert, its memory reused row after row
    InsertTally tally_;
    int n_ = 0;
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

    DestinationSession session(objects.qySQL);
    const std::size_t multiRowBytes =
        options.multiRowBytes == 0 ? 0 : std::min(options.multiRowBytes, statementLimit(destination));
    const std::set<std::string> transactional = transactionalTables(destination);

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

        const auto columns = destinationColumns(objects.qyCampos, table.table);
        if (!openSourceTable(objects.tbParadox, table.table)) {
            observer.logLine("Tabela: " + table.table + " - NÃO ENCONTRADA ");
            table.outcome = TableOutcome::NotFound;
            continue;
        }
        observer.logLine("Tabela: " + table.table);

        const bool inTransaction = transactional.count(table.table) > 0;
        TableTransaction transaction(destination, inTransaction);
        if (observer.deleteBeforeCopy())
            executeStatement(objects.qySQL, "delete from " + db::quoteIdentifier(table.table));

        const InsertStatement statement = buildInsertStatement(table.table, columns);
        objects.qySQL.close();
        objects.qySQL.setSql(statement.lines);
        TableCopier(objects, observer, pump, table.table, statement, multiRowBytes, inTransaction, table).run();
        transaction.commit();

        table.outcome = TableOutcome::Copied;
        table.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        logTableDone(observer, table);
        pump.runNow();
    }

    session.restore();
}

}  // namespace conversion
