#pragma once
// The text of an insert into a table's columns, written here for every path: the prepared
// statements ("values (?,?),(?,?)"), the statements with named markers of the text query, and a
// row's statement with its values as literals.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/ParamValue.h"

namespace db {

class Connection;

// "insert into `T`(`a`,`b`) values "
std::string insertHead(std::string_view table, const std::vector<std::string>& columns);

// "(?,?)": one row's markers.
std::string markerList(std::size_t columns);

// The head and `rows` marker lists, comma-separated.
std::string insertText(std::string_view table, const std::vector<std::string>& columns, std::size_t rows);

// The head and one list of the named markers ":a", ":b" ...
std::string namedInsertText(std::string_view table, const std::vector<std::string>& columns,
                            const std::vector<std::string>& parameters);

// Appends one row's values as literals, "(1,'a',NULL)", texts escaped for connection's link.
void appendValueList(std::string& out, std::span<const ParamValue* const> values, const Connection& connection);

}  // namespace db
