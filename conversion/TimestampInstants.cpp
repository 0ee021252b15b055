/*
 * Works out which source TIMESTAMP columns are read a second time as instants.
 * sourceTimestampColumns is asked once per run and gives the source's TIMESTAMP columns by
 * lowercased table. For each table, instantReads keeps those that feed a destination TIMESTAMP.
 * selectList turns them into extra fields of the source's select, and indexOf finds a column's
 * place among those fields.
 */
#include "conversion/TimestampInstants.h"

#include "conversion/TablePlan.h"
#include "db/Identifier.h"
#include "values/Text.h"

namespace conversion {

TimestampColumns sourceTimestampColumns(db::Connection& source) {
    TimestampColumns columns;
    // The source's declared types are read as the destination's are: one reading of a type text.
    for (const auto& row :
         source.textRows("select table_name, column_name, column_type from information_schema.columns "
                         "where table_schema = database() and column_type like 'timestamp%'"))
        if (row.size() == 3 && row[0] && row[1] && row[2] && declaredType(*row[2]).keepsInstant())
            columns[values::lowercase(*row[0])].insert(values::lowercase(*row[1]));
    return columns;
}

std::string InstantReads::selectList() const {
    std::string list = "*";
    // The extra fields follow the source's own in column order: columns a and b give "*,
    // unix_timestamp(`a`), unix_timestamp(`b`)", so indexOf("b") is 1.
    for (const std::string& column : columns) list += ", unix_timestamp(" + db::quoteIdentifier(column) + ")";
    return list;
}

int InstantReads::indexOf(const std::string& name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return static_cast<int>(i);
    return -1;
}

InstantReads instantReads(const TimestampColumns& source, const std::string& table,
                          const std::vector<ColumnPlan>& destinationColumns) {
    InstantReads reads;
    const auto found = source.find(values::lowercase(table));
    if (found == source.end()) return reads;
    for (const ColumnPlan& column : destinationColumns)
        if (column.takesPart() && column.type.keepsInstant() && found->second.count(values::lowercase(column.name)) > 0)
            reads.columns.push_back(column.name);
    return reads;
}

}  // namespace conversion
