#include <map>
#include <utility>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/FieldKind.h"
#include "db/Identifier.h"
#include "values/Text.h"

namespace db {

namespace {

// Column name -> declared type text, as "show fields from" lists the table.
using DeclaredTypes = std::vector<std::pair<std::string, std::string>>;

DeclaredTypes declaredTypes(Connection& connection, const std::string& database, const std::string& table) {
    std::string sql = "show fields from ";
    if (!database.empty()) {
        sql += quoteIdentifier(database);
        sql += '.';
    }
    sql += quoteIdentifier(table);
    DeclaredTypes types;
    std::vector<std::vector<std::optional<std::string>>> rows;
    try {
        rows = connection.textRows(sql);
    } catch (const BrokenConnection&) {
        throw;  // a lost link is no table the server cannot list: the query fails
    } catch (const SqlError&) {
        // A derived table, and some views, name a table the server cannot list: their columns
        // are computed as far as we can tell, and read as text.
        return types;
    }
    for (const auto& row : rows)
        if (row.size() >= 2 && row[0] && row[1]) types.emplace_back(*row[0], *row[1]);
    return types;
}

const std::string* typeOf(const DeclaredTypes& types, const std::string& column) {
    for (const auto& [name, type] : types)
        if (name == column) return &type;
    // The server compares column names without regard to case.
    for (const auto& [name, type] : types)
        if (values::equalsIgnoringCase(name, column)) return &type;
    return nullptr;
}

}  // namespace

std::vector<FieldKind> resolveFieldKinds(Connection& connection, const std::vector<FieldOrigin>& origins) {
    std::vector<FieldKind> kinds(origins.size(), FieldKind::Text);
    // One "show fields from" per table, however many of its columns the result holds.
    std::map<std::pair<std::string, std::string>, DeclaredTypes> tables;
    for (std::size_t i = 0; i < origins.size(); ++i) {
        const FieldOrigin& origin = origins[i];
        if (origin.table.empty()) continue;
        const auto key = std::make_pair(origin.database, origin.table);
        auto found = tables.find(key);
        if (found == tables.end())
            found = tables.emplace(key, declaredTypes(connection, origin.database, origin.table)).first;
        if (const std::string* type = typeOf(found->second, origin.column)) kinds[i] = fieldKindFromDeclaredType(*type);
    }
    return kinds;
}

}  // namespace db
