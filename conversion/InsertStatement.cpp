#include "conversion/InsertStatement.h"

#include <set>

#include "db/InsertText.h"
#include "db/StatementText.h"
#include "values/Text.h"

namespace conversion {

namespace {

// Whether ":" + name is read back as exactly one marker for that whole name.
bool formsMarker(const std::string& name) {
    try {
        const db::ParsedStatement parsed = db::parseStatementText(":" + name);
        if (parsed.names.size() != 1 || parsed.names.front() != name) return false;
        for (const std::string& piece : parsed.pieces)
            if (!piece.empty()) return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

bool takesPart(const std::string& column) { return values::lowercase(column) != "idponto"; }

InsertStatement buildInsertStatement(const std::string& table,
                                     const std::vector<std::pair<std::string, std::string>>& columns) {
    InsertStatement statement;
    std::set<std::string> taken;  // lowercased parameter names, as the query compares them
    std::vector<std::size_t> unnamed;
    for (const auto& [name, typeText] : columns) {
        if (!takesPart(name)) continue;
        std::string parameter = "p" + name;
        if (formsMarker(parameter)) {
            taken.insert(values::lowercase(parameter));
        } else {
            parameter.clear();
            unnamed.push_back(statement.columns.size());
        }
        statement.columns.push_back({name, typeText, parameter});
    }
    // Made-up names go last, so that they can never take a name a real column needs.
    for (std::size_t index : unnamed) {
        std::string parameter = "pcoluna" + std::to_string(index + 1);
        while (taken.count(values::lowercase(parameter))) parameter += "_";
        taken.insert(values::lowercase(parameter));
        statement.columns[index].parameter = parameter;
    }

    std::vector<std::string> names, parameters;
    for (const InsertColumn& column : statement.columns) {
        names.push_back(column.name);
        parameters.push_back(column.parameter);
    }
    statement.lines.push_back(db::namedInsertText(table, names, parameters));
    return statement;
}

}  // namespace conversion
