/*
 * Reads the current database's foreign keys from information_schema, one entry per constraint with
 * its column pairs in order. For every key whose child or parent table is among those written, it
 * counts child rows that have no matching parent. A key that cannot be counted is listed with the
 * server's message instead of a count. brokenKeyLine turns each entry into a log line.
 */
#include "conversion/ForeignKeys.h"

#include <optional>

#include "db/Error.h"
#include "db/Identifier.h"

namespace conversion {

namespace {

struct ForeignKey {
    std::string name;
    std::string table;
    std::string referencedSchema;
    std::string referencedTable;
    std::vector<std::pair<std::string, std::string>> columns;  // child column, parent column
};

std::vector<ForeignKey> foreignKeys(db::Connection& destination) {
    std::vector<ForeignKey> keys;
    // Joining on the table as well keeps same-named constraints of different tables apart. The
    // ordering puts each key's rows together in column order, which the grouping below depends on.
    const auto rows = destination.textRows(
        "select k.constraint_name, k.table_name, k.column_name, k.referenced_table_schema, "
        "k.referenced_table_name, k.referenced_column_name "
        "from information_schema.referential_constraints r join information_schema.key_column_usage k "
        "on k.constraint_schema = r.constraint_schema and k.constraint_name = r.constraint_name "
        "and k.table_name = r.table_name "
        "where r.constraint_schema = database() and k.referenced_column_name is not null "
        "order by k.table_name, k.constraint_name, k.ordinal_position");
    for (const auto& row : rows) {
        // A row of the wrong width, or with any NULL, is skipped rather than read.
        if (row.size() != 6) continue;
        bool complete = true;
        for (const auto& value : row) complete = complete && value.has_value();
        if (!complete) continue;
        // A new key begins whenever the name or the table differs from the previous row's, so a
        // key with columns a and b becomes a single entry with two pairs.
        if (keys.empty() || keys.back().name != *row[0] || keys.back().table != *row[1])
            keys.push_back({*row[0], *row[1], *row[3], *row[4], {}});
        keys.back().columns.emplace_back(*row[2], *row[5]);
    }
    return keys;
}

long long countOf(db::Connection& destination, const std::string& select) {
    const auto rows = destination.textRows(select);
    // No row, or a NULL count, is taken as 0.
    return rows.empty() || rows[0].empty() || !rows[0][0] ? 0 : std::stoll(*rows[0][0]);
}

// Child rows with every key column set and no parent row that matches them all. A NULL in any
// key column exempts the row, as the server's own check does.
long long orphanRows(db::Connection& destination, const ForeignKey& key) {
    std::string set;
    std::string match;
    // For child columns a and b referencing x and y, this builds "c.a is not null and c.b is not
    // null" and "p.x = c.a and p.y = c.b", each name quoted.
    for (const auto& [child, parent] : key.columns) {
        if (!set.empty()) set += " and ";
        set += "c." + db::quoteIdentifier(child) + " is not null";
        if (!match.empty()) match += " and ";
        match += "p." + db::quoteIdentifier(parent) + " = c." + db::quoteIdentifier(child);
    }
    const std::string children = "select count(*) from " + db::quoteIdentifier(key.table) + " c where " + set;
    try {
        // The parent table is named with its schema, which the catalog gives per key.
        return countOf(destination, children + " and not exists (select 1 from " +
                                        db::quoteIdentifier(key.referencedSchema) + "." +
                                        db::quoteIdentifier(key.referencedTable) + " p where " + match + ")");
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError& failure) {
        // With the checks off a key may name a parent table that is not there: no row has a parent.
        if (!db::meansTableNotFound(failure)) throw;
        // Every child row with its key set is then counted as an orphan.
        return countOf(destination, children);
    }
}

}  // namespace

std::vector<BrokenForeignKey> brokenForeignKeys(db::Connection& destination, const std::set<std::string>& written) {
    std::vector<BrokenForeignKey> broken;
    for (const ForeignKey& key : foreignKeys(destination)) {
        // Only the table names are compared, without schema, so a key is checked when either its
        // child or its parent table was written.
        if (written.count(key.table) == 0 && written.count(key.referencedTable) == 0) continue;
        try {
            if (const long long rows = orphanRows(destination, key); rows > 0)
                broken.push_back({key.name, key.table, key.referencedTable, rows, {}});
        } catch (const db::BrokenConnection&) {
            throw;
        } catch (const db::SqlError& failure) {
            // A count of 0 with the server's message marks a key that was not checked, and
            // brokenKeyLine tells it by its non-empty failure.
            broken.push_back(
                {key.name, key.table, key.referencedTable, 0, std::string(db::withoutSqlErrorPrefix(failure.what()))});
        }
    }
    return broken;
}

std::string brokenKeyLine(const BrokenForeignKey& key) {
    if (!key.failure.empty()) return "Chave estrangeira " + key.name + ": não conferida - " + key.failure;
    // For example, 3 rows give "Chave estrangeira fk: 3 registros de itens sem correspondente em
    // pedidos", and 1 row gives the singular "registro".
    return "Chave estrangeira " + key.name + ": " + std::to_string(key.rows) +
           (key.rows == 1 ? " registro de " : " registros de ") + key.table + " sem correspondente em " +
           key.referencedTable;
}

}  // namespace conversion
