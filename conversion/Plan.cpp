/*
 * Turns the planner's judgements into what a dry run shows. planConversion points both connections
 * at their databases, builds a Planner that counts rows exactly, and collects every destination
 * table's plan through one source query. planLines renders that vector as text, using ruleText for
 * each column of a copied table. planSnapshot and clusterPlanLines derive the snapshot description
 * and the cluster warnings from the same vector, so planConversion comes first.
 */
#include "conversion/Plan.h"

#include <set>

#include "conversion/ConversionRun.h"
#include "conversion/Planner.h"
#include "conversion/SourceSnapshot.h"
#include "db/Query.h"

namespace conversion {

namespace {

// A value outside the four named kinds falls through the switch to the text kind's name.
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
    // A column the server fills returns here, before its kind, NULL or controle notes. For
    // example, ServerFill::Generated yields only the generated-column sentence.
    switch (column.serverFill) {
    case ServerFill::None: break;
    case ServerFill::Idponto: return "não copiada, o destino a preenche";
    case ServerFill::AutoIncrement: return "não copiada, ausente na origem: o servidor a numera (auto_increment)";
    case ServerFill::Generated: return "não copiada, coluna gerada: o servidor a calcula";
    }
    std::string text = kindName(column.form.kind);
    if (column.form.numberColumn) text += " numérico";
    switch (column.form.dateForm) {
    case ServerDateForm::None: break;
    case ServerDateForm::Timestamp: text += " na forma do servidor (aaaa-mm-dd hh:nn:ss)"; break;
    case ServerDateForm::Time: text += " na forma do servidor (hh:nn:ss)"; break;
    case ServerDateForm::Year: text += " na forma do servidor (ano)"; break;
    case ServerDateForm::Instant: text += " na forma do servidor, o mesmo instante (aaaa-mm-dd hh:nn:ss em UTC)"; break;
    }
    if (column.form.wholeNumber) text += ", o número da origem";
    // The fraction note needs the date kind or a Timestamp or Time form. A Year or Instant form
    // with fractionDigits 3 gets no fraction note unless its kind is Date.
    if (column.form.fractionDigits > 0 &&
        (column.form.kind == DestinationKind::Date || column.form.dateForm == ServerDateForm::Timestamp ||
         column.form.dateForm == ServerDateForm::Time))
        text += ", com a fração de segundo da origem";
    if (column.destinationClock) text += ", no fuso do destino";
    switch (column.nullKept) {
    case NullKept::No: break;
    case NullKept::Json: text += ", NULL mantido (JSON)"; break;
    case NullKept::Adjusted: text += ", NULL mantido (o destino ajustaria o valor padrão)"; break;
    case NullKept::ForeignKey: text += ", NULL mantido (chave estrangeira)"; break;
    }
    if (column.controle) text += ", regra do controle";
    if (!column.inSource) text += ", ausente na origem (valor padrão em todos os registros)";
    return text;
}

}  // namespace

std::vector<TablePlan> planConversion(db::Connection& destination, db::Connection& source,
                                      const values::RegionalSettings& regional,
                                      const std::string& destinationDatabase, const std::string& sourceDatabase) {
    pointAt(destination, destinationDatabase);
    pointAt(source, sourceDatabase);
    Planner planner(destination, source, PlanOptions{.exactCounts = true});
    // The same source query serves every table in turn. finishPlan leaves a copied table open on
    // it until the next table is planned.
    db::Query columns{"tbParadox", source, regional};
    std::vector<TablePlan> plan;
    // Tables are planned in the planner's "show tables" order, which is the order of the lines.
    // Because exactCounts is set, each copied table's sourceRows is counted.
    for (const std::string& table : planner.tables()) plan.push_back(planner.plan(table, columns));
    return plan;
}

std::vector<std::string> planLines(const std::vector<TablePlan>& plan, bool deleteFirst) {
    // This set is filled only when deleteFirst is given, and then only with copied tables.
    // Otherwise triggerPlanLine sees no table as emptied.
    std::set<std::string> emptied;
    if (deleteFirst)
        for (const TablePlan& table : plan)
            if (table.outcome == TableOutcome::Copied) emptied.insert(table.table);
    std::vector<std::string> lines;
    for (const TablePlan& table : plan) {
        switch (table.outcome) {
        case TableOutcome::Copied:
            // For example, 3 source rows with deleteFirst give "funcionarios: copiada, 3 registros
            // da origem, apagada antes".
            lines.push_back(table.table + ": copiada, " + std::to_string(table.sourceRows) + " registros da origem" +
                            (deleteFirst ? ", apagada antes" : ""));
            for (const ColumnPlan& column : table.columns)
                lines.push_back("  " + column.name + " " + column.type.text + ": " + ruleText(column));
            for (const TableTrigger& trigger : table.triggers) lines.push_back(triggerPlanLine(trigger, emptied));
            break;
        case TableOutcome::NotFound: lines.push_back(table.table + ": não encontrada na origem"); break;
        case TableOutcome::Skipped: lines.push_back(table.table + ": ignorada"); break;
        case TableOutcome::View: lines.push_back(table.table + ": visão, ignorada"); break;
        case TableOutcome::Sequence: lines.push_back(table.table + ": sequência, ignorada"); break;
        case TableOutcome::Failed: lines.push_back(table.table + ": falhou"); break;
        case TableOutcome::Interrupted: lines.push_back(table.table + ": interrompida"); break;
        case TableOutcome::InDoubt: lines.push_back(table.table + ": gravação não confirmada"); break;
        case TableOutcome::NotStarted: lines.push_back(table.table + ": não iniciada"); break;
        }
    }
    return lines;
}

SnapshotDescription planSnapshot(db::Connection& source, const std::vector<TablePlan>& plan, bool lockSourceTables,
                                 int links) {
    // Only copied tables are read. readWhole marks a copy into itself, so a single copied table
    // that is read whole turns on intoItself for the whole snapshot.
    std::vector<std::string> read;
    bool intoItself = false;
    for (const TablePlan& table : plan) {
        if (table.outcome != TableOutcome::Copied) continue;
        read.push_back(table.table);
        intoItself = intoItself || table.readWhole;
    }
    return plannedSnapshot(source, read, SnapshotOptions{lockSourceTables, intoItself}, links);
}

std::vector<std::string> clusterPlanLines(const ClusterNode& cluster, const std::vector<TablePlan>& plan) {
    std::vector<std::string> lines{clusterLine(cluster)};
    // Only copied tables whose engine the catalog named and the cluster does not replicate get a
    // warning. A table with an empty engine gets none.
    for (const TablePlan& table : plan)
        if (table.outcome == TableOutcome::Copied && !table.engine.empty() && !replicates(cluster, table.engine))
            lines.push_back("Aviso: " + notReplicatedLine(cluster, table.table, table.engine));
    return lines;
}

}  // namespace conversion
