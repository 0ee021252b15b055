#include "conversion/InsertStatement.h"

#include "values/Text.h"

namespace conversion {

bool takesPart(const std::string& column) { return values::lowercase(column) != "idponto"; }

InsertStatement buildInsertStatement(const std::vector<std::pair<std::string, DeclaredType>>& columns) {
    InsertStatement statement;
    for (const auto& [name, type] : columns)
        if (takesPart(name)) statement.columns.push_back({name, type});
    return statement;
}

}  // namespace conversion
