#include "conversion/TableCopy.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <utility>
#include <vector>

#include "conversion/ColumnRules.h"
#include "conversion/ControleRule.h"
#include "conversion/EventPump.h"
#include "conversion/InsertStatement.h"
#include "conversion/MultiRowInsert.h"
#include "conversion/QuerySteps.h"
#include "conversion/SqlModes.h"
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

// Whether a failed statement on this destination table leaves nothing behind (a transactional
// engine), so that its rows may travel together and be sent again one by one.
bool undoesFailedStatements(db::Connection& destination, const std::string& table) {
    const auto rows = destination.textRows(
        "select engine from information_schema.tables where table_schema = database() and binary table_name = '" +
        destination.escape(table) + "'");
    return !rows.empty() && rows.front().front() && values::lowercase(*rows.front().front()) == "innodb";
}

// The largest statement the destination accepts, less room for the server's own framing.
std::size_t statementLimit(db::Connection& destination) {
    const auto rows = destination.textRows("select @@max_allowed_packet");
    if (rows.empty() || !rows.front().front()) return 0;
    const std::size_t packet = std::stoull(*rows.front().front());
    return packet > 4096 ? packet - 1024 : 0;
}

// One destination column resolved for the whole table: how its value is read and where it goes.
struct ColumnBinding {
    DestinationKind kind;
    bool numberColumn;
    int sourceField;  // -1: the source table lacks the column
    db::Param* parameter;
};

std::vector<ColumnBinding> resolveBindings(const InsertStatement& statement, db::Query& source, db::Query& insert) {
    std::vector<ColumnBinding> bindings;
    bindings.reserve(statement.columns.size());
    for (const InsertColumn& column : statement.columns)
        bindings.push_back({destinationKind(column.typeText), takesNumberText(column.typeText),
                            source.fieldIndex(column.name),
                            &insert.paramByName(column.parameter)});
    return bindings;
}

void bindRow(const std::vector<ColumnBinding>& bindings, const db::Query& source) {
    for (const ColumnBinding& binding : bindings) {
        if (binding.sourceField < 0) {
            bindColumnValue(binding.kind, nullptr, *binding.parameter, binding.numberColumn);
        } else {
            const db::Field field = source.field(binding.sourceField);
            bindColumnValue(binding.kind, &field, *binding.parameter, binding.numberColumn);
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
                const InsertStatement& statement, std::size_t multiRowBytes, TableResult& result)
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
        if (multiRowBytes > 0 && total_ > 1 && undoesFailedStatements(objects.ConexaoPortaria, table)) {
            together_.emplace(objects.ConexaoPortaria, multiRowHead(table, statement), multiRowBytes);
            for (const ColumnBinding& binding : bindings_) values_.push_back(&binding.parameter->value());
        }
    }

    void run() {
        try {
            for (source_.first(); !source_.eof(); source_.next()) copyRow();
        } catch (...) {
            // The run ends here; the rows read before the failure go in, as they would one by one.
            if (together_) together_->finish();
            throw;
        }
        if (together_) {
            together_->finish();
            refusals_ = together_->refusals();
        }
        if (n_ > 0) showCounter();

        result_.read = n_;
        result_.refused = refusals_.count;
        result_.firstRefusal = refusals_.firstMessage;
        result_.inserted = n_ - refusals_.count;
        result_.outcome = TableOutcome::Copied;
        observer_.appendToLastLine(" OK!");
        if (refusals_.count > 0)
            observer_.logLine("Registros recusados: " + std::to_string(refusals_.count) + " - " +
                              refusals_.firstMessage);
    }

private:
    void showCounter() { observer_.progress(table_, n_, total_); }

    void copyRow() {
        ++n_;
        if (pump_.due()) {
            showCounter();
            pump_.runNow();
        }
        bindRow(bindings_, source_);
        if (controle_) controle_->apply();
        if (together_) {
            together_->addRow(values_);
            return;
        }
        try {
            insert_.execute();
        } catch (const std::exception&) {
            // the row is dropped and the run goes on; the table's line tells how many were refused
            if (refusals_.count++ == 0) refusals_.firstMessage = insert_.connection().lastErrorText();
        }
    }

    db::Query& source_;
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
    Refusals refusals_;
    int n_ = 0;
};

}  // namespace

void ImportaTabelas(db::DatabaseObjects& objects, RunObserver& observer, RunResult& result,
                    const CopyOptions& options) {
    EventPump pump(observer);

    observer.logLine("Iniciando importação");
    observer.logLine("");

    executeStatement(objects.qySQL, "set foreign_key_checks=0");
    const std::string savedModes = relaxSqlModes(objects.qySQL);
    const std::size_t multiRowBytes =
        options.multiRowBytes == 0 ? 0 : std::min(options.multiRowBytes, statementLimit(objects.ConexaoPortaria));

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
        try {
            openStatement(objects.tbParadox, "select * from " + db::quoteIdentifier(table.table));
            observer.logLine("Tabela: " + table.table);
        } catch (const std::exception&) {
            observer.logLine("Tabela: " + table.table + " - NÃO ENCONTRADA ");
            table.outcome = TableOutcome::NotFound;
            continue;
        }

        if (observer.deleteBeforeCopy())
            executeStatement(objects.qySQL, "delete from " + db::quoteIdentifier(table.table));

        const InsertStatement statement = buildInsertStatement(table.table, columns);
        objects.qySQL.close();
        objects.qySQL.setSql(statement.lines);
        TableCopier(objects, observer, pump, table.table, statement, multiRowBytes, table).run();
        table.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        pump.runNow();
    }

    restoreSqlModes(objects.qySQL, savedModes);
    executeStatement(objects.qySQL, "set foreign_key_checks=1");
}

}  // namespace conversion
