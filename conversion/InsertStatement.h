#pragma once
// The columns one destination table's insert names: every column but "idponto", in table order.

#include <string>
#include <utility>
#include <vector>

#include "conversion/DeclaredType.h"

namespace conversion {

struct InsertColumn {
    std::string name;   // as the destination lists it
    DeclaredType type;  // its declared type
};

struct InsertStatement {
    std::vector<InsertColumn> columns;  // the columns that take part, in table order
};

// "idponto" in any letter case never takes part: the destination gives it.
bool takesPart(const std::string& column);

// columns: name and declared type of every destination column, in table order.
InsertStatement buildInsertStatement(const std::vector<std::pair<std::string, DeclaredType>>& columns);

}  // namespace conversion
