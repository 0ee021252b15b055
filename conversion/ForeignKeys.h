#pragma once
// The foreign keys a run may have left broken. The copy runs with the checks off (rows arrive in
// the destination's table order, not the keys'), so afterwards each key whose child or parent
// table was written is asked for child rows that point at no parent row.

#include <set>
#include <string>
#include <vector>

#include "conversion/RunResult.h"
#include "db/Connection.h"

namespace conversion {

// The destination database's foreign keys (connection on it) whose child or parent table is in
// `written`, each with the child rows whose key columns are all set and match no parent row; only
// the keys with such rows, in the catalog's order. A parent table that is missing has no rows. A key
// the server will not count (a login without the right to read one of its tables) comes with the
// server's message instead: the run's outcome never hangs on the check. A lost link leaves.
std::vector<BrokenForeignKey> brokenForeignKeys(db::Connection& destination, const std::set<std::string>& written);

// "Chave estrangeira fk_p_matricula: 1 registro de p sem correspondente em f", or
// "Chave estrangeira fk_p_matricula: não conferida - <the server's message>"
std::string brokenKeyLine(const BrokenForeignKey& key);

}  // namespace conversion
