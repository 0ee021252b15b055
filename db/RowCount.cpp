/*
 * Counts a table's rows with a single count(*) select on the caller's link.
 */
#include "db/RowCount.h"

#include <string>

#include "db/Connection.h"
#include "db/Identifier.h"

namespace db {

std::optional<long long> countRows(Connection& link, std::string_view table) {
    const auto rows = link.textRows("select count(*) from " + quoteIdentifier(table));
    // No row, no field, or a NULL field yields no count.
    if (rows.empty() || rows.front().empty() || !rows.front().front()) return std::nullopt;
    return std::stoll(*rows.front().front());
}

}  // namespace db
