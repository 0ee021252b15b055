#pragma once
// The text of an insert into a table's columns, written here for every path: the prepared
// statements ("values (?,?),(?,?)") and a row's statement with its values as literals.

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

// How each column's value stands in a value list: "?" (or empty) for one marker, or an expression
// whose markers each take the next value, "coalesce(convert_tz(?,?,'+00:00'),?)". A "?" in a form
// is always a marker. No forms: one marker per column.
using ValueForms = std::vector<std::string>;

// The values one row takes: one per marker.
std::size_t markerCount(std::size_t columns, const ValueForms& forms = {});

// "(?,?)": one row's markers.
std::string markerList(std::size_t columns, const ValueForms& forms = {});

// The head and `rows` marker lists, comma-separated.
std::string insertText(std::string_view table, const std::vector<std::string>& columns, std::size_t rows,
                       const ValueForms& forms = {});

// Appends one row's values as literals, "(1,'a',NULL)", texts escaped for connection's link; with
// forms, each marker of a form takes the next value.
void appendValueList(std::string& out, std::span<const ParamValue* const> values, const Connection& connection,
                     const ValueForms& forms = {});

}  // namespace db
