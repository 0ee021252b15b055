#include "db/InsertText.h"

#include "db/Identifier.h"

namespace db {

std::string insertHead(std::string_view table, const std::vector<std::string>& columns) {
    std::string head = "insert into " + quoteIdentifier(table) + "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
        if (i > 0) head += ',';
        head += quoteIdentifier(columns[i]);
    }
    head += ") values ";
    return head;
}

std::string markerList(std::size_t columns) {
    std::string list = "(";
    for (std::size_t i = 0; i < columns; ++i) list += i ? ",?" : "?";
    list += ')';
    return list;
}

std::string insertText(std::string_view table, const std::vector<std::string>& columns, std::size_t rows) {
    std::string sql = insertHead(table, columns);
    const std::string list = markerList(columns.size());
    sql.reserve(sql.size() + rows * (list.size() + 1));
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) sql += ',';
        sql += list;
    }
    return sql;
}

std::string namedInsertText(std::string_view table, const std::vector<std::string>& columns,
                            const std::vector<std::string>& parameters) {
    std::string sql = insertHead(table, columns) + "(";
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0) sql += ',';
        sql += ':' + parameters[i];
    }
    sql += ')';
    return sql;
}

void appendValueList(std::string& out, std::span<const ParamValue* const> values, const Connection& connection) {
    out += '(';
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) out += ',';
        appendLiteral(out, *values[i], connection);
    }
    out += ')';
}

}  // namespace db
