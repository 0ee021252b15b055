/*
 * Writes an insert's text: a head with the table and columns back-quoted, then value lists built
 * from per-column forms, either as markers or as literals. A form is an expression, and each of
 * its "?" takes the next value, so one column may take several values.
 */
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

namespace {

std::string_view formOf(const ValueForms& forms, std::size_t column) {
    // A missing or empty form stands as a single marker.
    return column < forms.size() && !forms[column].empty() ? std::string_view(forms[column]) : std::string_view("?");
}

}  // namespace

// Counts every '?' across the forms. For example, three columns with forms {"?", "coalesce(?,?)"}
// take 1 + 2 + 1 = 4 values.
std::size_t markerCount(std::size_t columns, const ValueForms& forms) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < columns; ++i)
        for (const char c : formOf(forms, i)) count += c == '?';
    return count;
}

std::string markerList(std::size_t columns, const ValueForms& forms) {
    std::string list = "(";
    for (std::size_t i = 0; i < columns; ++i) {
        if (i > 0) list += ',';
        list += formOf(forms, i);
    }
    list += ')';
    return list;
}

std::string insertText(std::string_view table, const std::vector<std::string>& columns, std::size_t rows,
                       const ValueForms& forms) {
    std::string sql = insertHead(table, columns);
    const std::string list = markerList(columns.size(), forms);
    // Each row adds its marker list and one comma.
    sql.reserve(sql.size() + rows * (list.size() + 1));
    for (std::size_t i = 0; i < rows; ++i) {
        if (i > 0) sql += ',';
        sql += list;
    }
    return sql;
}

void appendValueList(std::string& out, std::span<const ParamValue* const> values, const Connection& connection,
                     const ValueForms& forms) {
    out += '(';
    // With no forms there is one literal per value, and as many as were given.
    if (forms.empty()) {
        for (std::size_t i = 0; i < values.size(); ++i) {
            if (i > 0) out += ',';
            appendLiteral(out, *values[i], connection);
        }
    } else {
        // next walks the values across all forms' markers in order. The number of columns comes
        // from forms, not from values.
        std::size_t next = 0;
        for (std::size_t column = 0; column < forms.size(); ++column) {
            if (column > 0) out += ',';
            for (const char c : formOf(forms, column)) {
                if (c != '?')
                    out += c;
                else if (next < values.size())
                    appendLiteral(out, *values[next++], connection);
            }
        }
    }
    out += ')';
}

}  // namespace db
