#include "conversion/JsonColumns.h"

#include <optional>
#include <vector>

#include "db/Error.h"

namespace conversion {

namespace {

void addRows(JsonColumns& columns, const std::vector<std::vector<std::optional<std::string>>>& rows) {
    for (const auto& row : rows)
        if (row.size() == 2 && row[0] && row[1]) columns.emplace(*row[0], *row[1]);
}

}  // namespace

JsonColumns nullableJsonColumns(db::Connection& destination) {
    JsonColumns columns;
    addRows(columns,
            destination.textRows("select table_name, column_name from information_schema.columns "
                                 "where table_schema = database() and is_nullable = 'YES' and data_type = 'json'"));
    // MariaDB's own JSON columns: their check, as the server writes it, names the column alone.
    // MySQL's catalog has no such table (5.7) or no table names in it (8.0): it has none of these.
    try {
        addRows(columns, destination.textRows(
                             "select c.table_name, c.column_name from information_schema.columns c "
                             "join information_schema.check_constraints k on k.constraint_schema = c.table_schema "
                             "and k.table_name = c.table_name "
                             "and k.check_clause = concat('json_valid(`', replace(c.column_name, '`', '``'), '`)') "
                             "where c.table_schema = database() and c.is_nullable = 'YES'"));
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError&) {}
    return columns;
}

}  // namespace conversion
