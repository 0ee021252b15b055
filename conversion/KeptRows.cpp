/*
 * Checks a table's row count after a refused statement against the range that statement could have
 * left, and returns how many of its rows were kept; any other count throws.
 */
#include "conversion/KeptRows.h"

#include "db/Error.h"

namespace conversion {

std::size_t keptRows(const std::string& table, unsigned long long before, unsigned long long now,
                     unsigned long long accepted, std::size_t statementRows) {
    const unsigned long long least = before + accepted;
    const unsigned long long most = before + statementRows - 1;
    // Example: before 100, accepted 2 and statementRows 5 allow 102 to 104, so now 103 gives 3.
    // statementRows 0 always throws.
    if (statementRows > 0 && now >= least && now <= most) return static_cast<std::size_t>(now - before);
    throw db::Error("a contagem de registros da tabela " + table + " não confere (o servidor conta " +
                    std::to_string(now) + ", esta conversão esperava de " + std::to_string(least) + " a " +
                    std::to_string(most) +
                    "): outro programa gravou na tabela durante a cópia, que sem o direito de LOCK TABLES não "
                    "pôde ser reservada; a cópia da tabela parou");
}

}  // namespace conversion
