#include "conversion/NullColumns.h"

#include <optional>
#include <vector>

#include "conversion/JsonColumns.h"

namespace conversion {

namespace {

// An ENUM that lists '' among its values takes the empty text as it is.
bool listsEmptyText(const std::string& columnType) {
    for (const char* member : {"('')", "('',", ",'')", ",'',"})
        if (columnType.find(member) != std::string::npos) return true;
    return false;
}

}  // namespace

KeptNulls keptNulls(db::Connection& destination) {
    KeptNulls kept;
    // The fallback '' of the text kind, which these types store as their zero with a warning.
    for (const auto& row :
         destination.textRows("select table_name, column_name, data_type, column_type from information_schema.columns "
                              "where table_schema = database() and is_nullable = 'YES' and data_type in "
                              "('timestamp', 'time', 'year', 'enum', 'smallint', 'mediumint', 'bigint', 'decimal')")) {
        if (row.size() != 4 || !row[0] || !row[1] || !row[2] || !row[3]) continue;
        if (*row[2] == "enum" && listsEmptyText(*row[3])) continue;
        kept[{*row[0], *row[1]}] = NullKept::Adjusted;
    }
    // Any fallback of a foreign key's column is a child row without its parent; a NULL has none to miss.
    for (const auto& row : destination.textRows(
             "select k.table_name, k.column_name from information_schema.key_column_usage k "
             "join information_schema.columns c on c.table_schema = k.table_schema and c.table_name = k.table_name "
             "and c.column_name = k.column_name "
             "where k.table_schema = database() and k.referenced_table_name is not null and c.is_nullable = 'YES'"))
        if (row.size() == 2 && row[0] && row[1]) kept[{*row[0], *row[1]}] = NullKept::ForeignKey;
    for (const auto& column : nullableJsonColumns(destination)) kept[column] = NullKept::Json;
    return kept;
}

}  // namespace conversion
