#pragma once
// The insert statement of one destination table: every column but "idponto", one parameter each.
// A column's parameter is "p" + its name; a name that cannot form a parameter marker (a blank, a
// hyphen, a dot ...) gets a made-up parameter name instead, so the column is copied all the same.

#include <string>
#include <vector>

namespace conversion {

struct InsertColumn {
    std::string name;       // as the destination lists it
    std::string typeText;   // its declared type
    std::string parameter;  // the parameter that carries its value
};

struct InsertStatement {
    std::vector<std::string> lines;   // the statement text, as the text query takes it
    std::vector<InsertColumn> columns;  // the columns that take part, in table order
};

// "idponto" in any letter case never takes part: the destination gives it.
bool takesPart(const std::string& column);

// columns: name and declared type of every destination column, in table order.
InsertStatement buildInsertStatement(const std::string& table,
                                     const std::vector<std::pair<std::string, std::string>>& columns);

}  // namespace conversion
