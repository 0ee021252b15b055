#include "conversion/Plan.h"

#include <map>

#include "conversion/ConversionRun.h"
#include "conversion/InsertStatement.h"
#include "conversion/QuerySteps.h"
#include "conversion/TimestampInstants.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "values/Text.h"

namespace conversion {

namespace {

const char* kindName(DestinationKind kind) {
    switch (kind) {
    case DestinationKind::Date: return "data";
    case DestinationKind::Integer: return "inteiro";
    case DestinationKind::Decimal: return "decimal";
    case DestinationKind::Text: return "texto";
    }
    return "texto";
}

std::string ruleText(const ColumnPlan& column) {
    if (!column.takesPart) return "não copiada, o destino a preenche";
    std::string text = kindName(column.kind);
    if (column.numberText) text += " numérico";
    switch (column.dateForm) {
    case ServerDateForm::None: break;
    case ServerDateForm::Timestamp: text += " na forma do servidor (aaaa-mm-dd hh:nn:ss)"; break;
    case ServerDateForm::Time: text += " na forma do servidor (hh:nn:ss)"; break;
    case ServerDateForm::Year: text += " na forma do servidor (ano)"; break;
    case ServerDateForm::Instant: text += " na forma do servidor, o mesmo instante (aaaa-mm-dd hh:nn:ss em UTC)"; break;
    }
    if (column.controle) text += ", regra do controle";
    if (!column.inSource) text += ", ausente na origem (valor padrão em todos os registros)";
    return text;
}

std::vector<ColumnPlan> destinationColumns(db::Query& qyCampos, const std::string& table) {
    openStatement(qyCampos, "show fields from " + db::quoteIdentifier(table));
    const bool pontos = values::lowercase(table) == "pontos";
    std::vector<ColumnPlan> columns;
    for (qyCampos.first(); !qyCampos.eof(); qyCampos.next()) {
        ColumnPlan& column = columns.emplace_back();
        column.name = qyCampos.field(0).asText();
        column.typeText = qyCampos.field(1).asText();
        column.takesPart = takesPart(column.name);
        column.kind = destinationKind(column.typeText);
        column.numberText = takesNumberText(column.typeText);
        column.controle = pontos && values::lowercase(column.name) == "controle";
    }
    return columns;
}

}  // namespace

std::vector<TablePlan> planConversion(db::DatabaseObjects& objects, const std::string& destinationDatabase,
                                      const std::string& sourceDatabase) {
    pointAt(objects.ConexaoPortaria, destinationDatabase);
    pointAt(objects.ConexaoVelmora, sourceDatabase);

    const TimestampColumns timestamps = sourceTimestampColumns(objects.ConexaoVelmora);
    std::map<std::string, std::string> engines;
    for (const auto& row : objects.ConexaoPortaria.textRows(
             "select table_name, engine from information_schema.tables where table_schema = database()"))
        if (row.size() == 2 && row[0] && row[1]) engines[*row[0]] = *row[1];
    std::vector<TablePlan> plan;
    openStatement(objects.qyTabelas, "show tables");
    for (objects.qyTabelas.first(); !objects.qyTabelas.eof(); objects.qyTabelas.next()) {
        TablePlan& table = plan.emplace_back();
        table.table = objects.qyTabelas.field(0).asText();
        if (const auto engine = engines.find(table.table); engine != engines.end()) table.engine = engine->second;
        if (values::lowercase(table.table) == "turnos") {
            table.outcome = TableOutcome::Skipped;
            continue;
        }
        std::vector<ColumnPlan> columns = destinationColumns(objects.qyCampos, table.table);
        const std::string source = db::quoteIdentifier(table.table);
        try {
            // The source's columns, as the copy finds them (ignoring case), without its rows.
            openStatement(objects.tbParadox, "select * from " + source + " limit 0");
        } catch (const db::Error& failure) {
            // as in the copy: only a table that cannot be found is "not found"; anything else ends the plan
            if (!db::meansTableNotFound(failure)) throw;
            table.outcome = TableOutcome::NotFound;
            continue;
        }
        std::vector<std::pair<std::string, std::string>> layout;
        for (const ColumnPlan& column : columns) layout.emplace_back(column.name, column.typeText);
        const InstantReads instants = instantReads(timestamps, table.table, layout);
        for (ColumnPlan& column : columns) {
            const int field = objects.tbParadox.fieldIndex(column.name);
            column.inSource = field >= 0;
            if (column.inSource && column.takesPart)
                column.dateForm = instants.indexOf(column.name) >= 0
                                      ? ServerDateForm::Instant
                                      : columnForm(column.typeText, objects.tbParadox.fieldKind(field)).dateForm;
        }
        openStatement(objects.tbParadox, "select count(*) from " + source);
        table.sourceRows = std::stoll(objects.tbParadox.field(0).asText());
        objects.tbParadox.close();
        table.outcome = TableOutcome::Copied;
        table.columns = std::move(columns);
    }
    objects.qyTabelas.close();
    objects.qyCampos.close();
    return plan;
}

std::vector<std::string> planLines(const std::vector<TablePlan>& plan, bool deleteFirst) {
    std::vector<std::string> lines;
    for (const TablePlan& table : plan) {
        switch (table.outcome) {
        case TableOutcome::Copied:
            lines.push_back(table.table + ": copiada, " + std::to_string(table.sourceRows) + " registros da origem" +
                            (deleteFirst ? ", apagada antes" : ""));
            for (const ColumnPlan& column : table.columns)
                lines.push_back("  " + column.name + " " + column.typeText + ": " + ruleText(column));
            break;
        case TableOutcome::NotFound: lines.push_back(table.table + ": não encontrada na origem"); break;
        case TableOutcome::Skipped: lines.push_back(table.table + ": ignorada"); break;
        case TableOutcome::Failed: lines.push_back(table.table + ": falhou"); break;
        case TableOutcome::Interrupted: lines.push_back(table.table + ": interrompida"); break;
        }
    }
    return lines;
}

std::vector<std::string> clusterPlanLines(const ClusterNode& cluster, const std::vector<TablePlan>& plan) {
    std::vector<std::string> lines{clusterLine(cluster)};
    for (const TablePlan& table : plan)
        if (table.outcome == TableOutcome::Copied && !table.engine.empty() && !replicates(cluster, table.engine))
            lines.push_back("Aviso: " + notReplicatedLine(cluster, table.table, table.engine));
    return lines;
}

}  // namespace conversion
