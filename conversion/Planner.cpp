#include "conversion/Planner.h"

#include <string_view>

#include "conversion/ControleRule.h"
#include "conversion/InsertStatement.h"
#include "conversion/XaBranch.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "values/Text.h"

namespace conversion {

namespace {

// Whether both sides are the same database of the same server: then a table is copied into
// itself, and its rows are read whole before anything is written to it.
bool sameDatabase(db::Connection& source, db::Connection& destination) {
    const std::string where = "select @@hostname, @@port, @@datadir, lower(database())";
    return source.textRows(where) == destination.textRows(where);
}

// From a column's "extra" in the catalog: AUTO_INCREMENT, and a generated column (MySQL's
// DEFAULT_GENERATED is a default, not a generated column).
bool extraSays(const std::string& extra, std::string_view what) {
    return values::lowercase(extra).find(what) != std::string::npos;
}
bool generatedExtra(const std::string& extra) {
    return extraSays(extra, "virtual generated") || extraSays(extra, "stored generated") ||
           extraSays(extra, "persistent generated");
}

}  // namespace

Planner::Planner(db::Connection& destination, db::Connection& source, const PlanOptions& options)
    : destination_(destination), source_(source), options_(options) {
    cluster_ = clusterOf(destination);
    // Each table's engine and whether it has transactions, in one question. A table with them is
    // replaced in one transaction, where a failed statement leaves nothing behind, so that its rows
    // may travel together and be sent again one by one.
    for (const auto& row : destination.textRows(
             "select t.table_name, t.engine, e.transactions, t.table_type from information_schema.tables t "
             "left join information_schema.engines e on e.engine = t.engine where t.table_schema = database()")) {
        if (row.size() != 4 || !row[0]) continue;
        if (row[1]) engines_[*row[0]] = *row[1];
        if (row[2] && *row[2] == "YES") transactional_.insert(*row[0]);
        // "show tables" lists views too; a delete or insert through one would reach its base table.
        if (row[3] && *row[3] == "VIEW") views_.insert(*row[0]);
        // So does MariaDB's sequence, a one-row table of its own engine: writing its row would move
        // its next value, and the delete option has no such thing as emptying it.
        if (row[3] && *row[3] == "SEQUENCE") sequences_.insert(*row[0]);
    }
    // Every table's columns in one question instead of a "show fields from" per table: the same
    // names and type texts.
    for (const auto& row :
         destination.textRows("select table_name, column_name, column_type, extra from information_schema.columns "
                              "where table_schema = database() order by table_name, ordinal_position"))
        if (row.size() == 4 && row[0] && row[1] && row[2]) {
            const std::string extra = row[3].value_or("");
            layouts_[*row[0]].push_back({*row[1], *row[2], extraSays(extra, "auto_increment"), generatedExtra(extra)});
        }
    intoItself_ = sameDatabase(source, destination);
    estimates_ = estimatedRows(source);
    timestamps_ = sourceTimestampColumns(source);
    nulls_ = keptNulls(destination);
    triggers_ = destinationTriggers(destination);
    // The table of the runs' marks (XaBranch.h) is the program's own, never the gatehouse's.
    for (const auto& row : destination.textRows("show tables"))
        if (!row.empty() && row.front() && !values::equalsIgnoringCase(*row.front(), kMarkTable))
            tables_.push_back(*row.front());
}

std::set<std::string> Planner::tablesToEmpty() const {
    std::set<std::string> sourceTables;
    for (const auto& [table, estimate] : estimates_) sourceTables.insert(values::lowercase(table));
    std::set<std::string> emptied;
    for (const std::string& table : tables_)
        if (values::lowercase(table) != "turnos" && views_.count(table) == 0 && sequences_.count(table) == 0 &&
            (sourceTables.empty() || sourceTables.count(values::lowercase(table)) > 0))
            emptied.insert(table);
    return emptied;
}

Planner::Layout Planner::destinationLayout(const std::string& table) {
    if (const auto found = layouts_.find(table); found != layouts_.end()) return found->second;
    // a table the first look did not see
    Layout columns;
    for (const auto& row : destination_.textRows("show fields from " + db::quoteIdentifier(table))) {
        if (row.size() < 2 || !row[0] || !row[1]) continue;
        const std::string extra = row.size() >= 6 ? row[5].value_or("") : "";
        columns.push_back({*row[0], *row[1], extraSays(extra, "auto_increment"), generatedExtra(extra)});
    }
    return columns;
}

TablePlan Planner::plan(const std::string& name, db::Query& source) {
    TablePlan table = startPlan(name);
    if (table.outcome == TableOutcome::NotFound) finishPlan(table, source);
    return table;
}

std::vector<std::string> Planner::tablesRead() {
    std::vector<std::string> read;
    for (const std::string& name : tables_) {
        const TableOutcome outcome = startPlan(name).outcome;
        if (outcome != TableOutcome::Skipped && outcome != TableOutcome::View && outcome != TableOutcome::Sequence)
            read.push_back(name);
    }
    return read;
}

TablePlan Planner::startPlan(const std::string& name) {
    TablePlan table;
    table.table = name;
    if (const auto engine = engines_.find(name); engine != engines_.end()) table.engine = engine->second;
    if (values::lowercase(name) == "turnos") {
        table.outcome = TableOutcome::Skipped;
        return table;
    }
    if (views_.count(name) > 0) {
        table.outcome = TableOutcome::View;
        return table;
    }
    if (sequences_.count(name) > 0) {
        table.outcome = TableOutcome::Sequence;
        return table;
    }
    table.outcome = TableOutcome::NotFound;
    table.transactional = transactional_.count(name) > 0;
    table.controleRule = appliesControleRule(name);
    table.readWhole = intoItself_;
    if (const auto estimate = estimates_.find(name); estimate != estimates_.end()) table.estimate = estimate->second;
    for (const TableTrigger& trigger : triggers_)
        if (trigger.table == name) table.triggers.push_back(trigger);
    const Layout layout = destinationLayout(name);
    for (const DestinationColumn& destinationColumn : layout) {
        ColumnPlan& column = table.columns.emplace_back();
        column.name = destinationColumn.name;
        column.type = declaredType(destinationColumn.typeText);
        column.autoIncrement = destinationColumn.autoIncrement;
        if (!takesPart(column.name))
            column.serverFill = ServerFill::Idponto;
        else if (destinationColumn.generated)
            column.serverFill = ServerFill::Generated;
        column.controle = table.controleRule && values::lowercase(column.name) == "controle";
        if (const auto kept = nulls_.find({name, destinationColumn.name}); kept != nulls_.end()) {
            column.nullKept = kept->second;
            column.form.keepsNull = true;
        }
    }
    table.instants = instantReads(timestamps_, name, table.columns);
    return table;
}

void Planner::finishPlan(TablePlan& table, db::Query& source, const SourceOpening& open) {
    try {
        if (open)
            open(source, table);
        else  // the source's columns, as the copy reads them, without its rows
            source.open("select " + table.instants.selectList() + " from " + db::quoteIdentifier(table.table) +
                        " limit 0");
    } catch (const db::Error& failure) {
        if (!db::meansTableNotFound(failure)) throw;
        table.outcome = TableOutcome::NotFound;
        table.columns.clear();
        return;
    }
    // The instants come after the source's own fields.
    const int firstInstant = source.fieldCount() - static_cast<int>(table.instants.columns.size());
    for (ColumnPlan& column : table.columns) {
        const int field = source.fieldIndex(column.name);  // ignoring case
        const int instant = table.instants.indexOf(column.name);
        const auto sourceKind = field < 0 ? std::nullopt : std::optional(source.fieldKind(field));
        const bool keepsNull = column.form.keepsNull;  // the catalog's to say
        column.form = instant >= 0 ? instantForm() : columnForm(column.type, sourceKind);
        column.form.keepsNull = keepsNull;
        if (!column.takesPart()) column.form.dateForm = ServerDateForm::None;
        column.destinationClock =
            column.takesPart() && instant < 0 && !table.instants.columns.empty() && column.type.keepsInstant();
        column.inSource = field >= 0;
        column.sourceField = instant >= 0 ? firstInstant + instant : field;
        // An id the source does not have is the server's to number, as "idponto" is: a fallback
        // would give every row the same id.
        if (column.takesPart() && column.autoIncrement && !column.inSource) {
            column.serverFill = ServerFill::AutoIncrement;
            column.form.dateForm = ServerDateForm::None;
        }
    }
    if (options_.exactCounts) table.sourceRows = countSourceRows(source_, table.table);
    table.outcome = TableOutcome::Copied;
}

}  // namespace conversion
