#include "conversion/TableCopy.h"

#include <algorithm>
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
#include "db/Text.h"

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
    return !rows.empty() && rows.front().front() && db::lowercase(*rows.front().front()) == "innodb";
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

void bindRow(const std::vector<ColumnBinding>& bindings, const db::Query& source) {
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
    TableCopier(db::DatabaseObjects& objects, app::WindowOps& window, EventPump& pump, const std::string& table,
                const InsertStatement& statement, std::size_t multiRowBytes)
        : source_(objects.tbParadox),
          insert_(objects.qySQL),
          window_(window),
          pump_(pump),
          total_(source_.recordCount()),
          bindings_(resolveBindings(statement, source_, insert_)) {
        if (db::lowercase(table) == "pontos") controle_.emplace(source_, insert_);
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

        window_.appendToLastLogLine(" OK!");
        if (refusals_.count > 0)
            window_.appendLogLine("Registros recusados: " + std::to_string(refusals_.count) + " - " +
                                  refusals_.firstMessage);
    }

private:
    void showCounter() { window_.setStatus("Registro: " + std::to_string(n_) + "/" + std::to_string(total_)); }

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
    app::WindowOps& window_;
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

void ImportaTabelas(db::DatabaseObjects& objects, app::WindowOps& window, const CopyOptions& options) {
    EventPump pump(window);

    window.appendLogLine("Iniciando importação");
    window.appendLogLine("");

    executeStatement(objects.qySQL, "set foreign_key_checks=0");
    const std::string savedModes = relaxSqlModes(objects.qySQL);
    const std::size_t multiRowBytes =
        options.multiRowBytes == 0 ? 0 : std::min(options.multiRowBytes, statementLimit(objects.ConexaoPortaria));

    openStatement(objects.qyTabelas, "show tables");
    objects.tbParadox.close();
    objects.tbParadox.clearSql();

    for (objects.qyTabelas.first(); !objects.qyTabelas.eof(); objects.qyTabelas.next()) {
        const std::string table = objects.qyTabelas.field(0).asText();
        if (db::lowercase(table) == "turnos") continue;
        pump.runNow();

        const auto columns = destinationColumns(objects.qyCampos, table);
        try {
            openStatement(objects.tbParadox, "select * from " + db::quoteIdentifier(table));
            window.appendLogLine("Tabela: " + table);
        } catch (const std::exception&) {
            window.appendLogLine("Tabela: " + table + " - NÃO ENCONTRADA ");
            continue;
        }

        if (window.deleteOptionTicked())
            executeStatement(objects.qySQL, "delete from " + db::quoteIdentifier(table));

        const InsertStatement statement = buildInsertStatement(table, columns);
        objects.qySQL.close();
        objects.qySQL.setSql(statement.lines);
        TableCopier(objects, window, pump, table, statement, multiRowBytes).run();
        pump.runNow();
    }

    restoreSqlModes(objects.qySQL, savedModes);
    executeStatement(objects.qySQL, "set foreign_key_checks=1");
    window.setConvertEnabled(true);
    window.infoBox("Fim da conversão! Obrigado por usar o Velmora!");
    window.closeWindow();
}

}  // namespace conversion
