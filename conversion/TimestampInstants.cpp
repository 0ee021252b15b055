#include "conversion/TimestampInstants.h"

#include "conversion/InsertStatement.h"
#include "db/Identifier.h"
#include "values/Text.h"

namespace conversion {

TimestampColumns sourceTimestampColumns(db::Connection& source) {
    TimestampColumns columns;
    for (const auto& row : source.textRows("select table_name, column_name from information_schema.columns "
                                           "where table_schema = database() and data_type = 'timestamp'"))
        if (row.size() == 2 && row[0] && row[1]) columns[values::lowercase(*row[0])].insert(values::lowercase(*row[1]));
    return columns;
}

std::string InstantReads::selectList() const {
    std::string list = "*";
    for (const std::string& column : columns) list += ", unix_timestamp(" + db::quoteIdentifier(column) + ")";
    return list;
}

int InstantReads::indexOf(const std::string& name) const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i] == name) return static_cast<int>(i);
    return -1;
}

InstantReads instantReads(const TimestampColumns& source, const std::string& table,
                          const std::vector<std::pair<std::string, DeclaredType>>& destinationColumns) {
    InstantReads reads;
    const auto found = source.find(values::lowercase(table));
    if (found == source.end()) return reads;
    for (const auto& [name, type] : destinationColumns)
        if (takesPart(name) && type.keepsInstant() && found->second.count(values::lowercase(name)) > 0)
            reads.columns.push_back(name);
    return reads;
}

}  // namespace conversion
