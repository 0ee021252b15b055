#include "conversion/TableCopy.h"

#include <optional>
#include <utility>
#include <vector>

#include "conversion/ColumnRules.h"
#include "conversion/ControleRule.h"
#include "conversion/EventPump.h"
#include "conversion/InsertStatement.h"
#include "conversion/SqlModes.h"
#include "db/Identifier.h"
#include "db/Text.h"

namespace conversion {

namespace {

void runStatement(db::Query& query, const std::string& statement) {
    query.close();
    query.clearSql();
    query.addSql(statement);
    query.execute();
}

void openStatement(db::Query& query, const std::string& statement) {
    query.close();
    query.clearSql();
    query.addSql(statement);
    query.open();
}

// Name and declared type of every column of the destination table, from "show fields from".
std::vector<std::pair<std::string, std::string>> destinationColumns(db::Query& qyCampos, const std::string& table) {
    openStatement(qyCampos, "show fields from " + db::quoteIdentifier(table));
    std::vector<std::pair<std::string, std::string>> columns;
    for (qyCampos.first(); !qyCampos.eof(); qyCampos.next())
        columns.emplace_back(qyCampos.field(0).asText(), qyCampos.field(1).asText());
    return columns;
}

// One destination column resolved for the whole table: how its value is read and where it goes.
struct ColumnBinding {
    DestinationKind kind;
    int sourceField;  // -1: the source table lacks the column
    db::Param* parameter;
};

std::vector<ColumnBinding> resolveBindings(const InsertStatement& statement, db::Query& source, db::Query& insert) {
    std::vector<ColumnBinding> bindings;
    bindings.reserve(statement.columns.size());
    for (const InsertColumn& column : statement.columns)
        bindings.push_back({destinationKind(column.typeText), source.fieldIndex(column.name),
                            &insert.paramByName(column.parameter)});
    return bindings;
}

struct Refusals {
    int count = 0;
    std::string firstMessage;
};

void copyRows(db::DatabaseObjects& objects, app::WindowOps& window, EventPump& pump, const std::string& table,
              const InsertStatement& statement) {
    db::Query& source = objects.tbParadox;
    db::Query& insert = objects.qySQL;
    const int total = source.recordCount();
    const std::string statusTail = "/" + std::to_string(total);
    const bool pontos = db::lowercase(table) == "pontos";
    const std::vector<ColumnBinding> bindings = resolveBindings(statement, source, insert);

    Refusals refusals;
    int n = 0;
    for (source.first(); !source.eof(); source.next()) {
        ++n;
        if (pump.due()) {
            window.setStatus("Registro: " + std::to_string(n) + statusTail);
            pump.runNow();
        }
        for (const ColumnBinding& binding : bindings) {
            if (binding.sourceField < 0) {
                bindColumnValue(binding.kind, nullptr, *binding.parameter);
            } else {
                const db::Field field = source.field(binding.sourceField);
                bindColumnValue(binding.kind, &field, *binding.parameter);
            }
        }
        if (pontos) applyControleRule(source, insert);
        try {
            insert.execute();
        } catch (const std::exception&) {
            // the row is dropped and the run goes on; the table's line tells how many were refused
            if (refusals.count++ == 0) refusals.firstMessage = insert.connection().lastErrorText();
        }
    }
    if (n > 0) window.setStatus("Registro: " + std::to_string(n) + statusTail);

    window.appendToLastLogLine(" OK!");
    if (refusals.count > 0)
        window.appendLogLine("Registros recusados: " + std::to_string(refusals.count) + " - " + refusals.firstMessage);
}

}  // namespace

void ImportaTabelas(db::DatabaseObjects& objects, app::WindowOps& window) {
    EventPump pump(window);

    window.appendLogLine("Iniciando importação");
    window.appendLogLine("");

    runStatement(objects.qySQL, "set foreign_key_checks=0");
    const std::string savedModes = relaxSqlModes(objects.qySQL);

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

        if (window.deleteOptionTicked()) runStatement(objects.qySQL, "delete from " + db::quoteIdentifier(table));

        const InsertStatement statement = buildInsertStatement(table, columns);
        objects.qySQL.close();
        objects.qySQL.setSql(statement.lines);
        copyRows(objects, window, pump, table, statement);
        pump.runNow();
    }

    restoreSqlModes(objects.qySQL, savedModes);
    runStatement(objects.qySQL, "set foreign_key_checks=1");
    window.setConvertEnabled(true);
    window.infoBox("Fim da conversão! Obrigado por usar o Velmora!");
    window.closeWindow();
}

}  // namespace conversion
