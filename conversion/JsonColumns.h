#pragma once
// The destination's nullable JSON columns. MySQL declares them json; MariaDB makes a JSON column a
// LONGTEXT with the check json_valid(column), which the empty text fails: a NULL must stay NULL there.

#include <set>
#include <string>
#include <utility>

#include "db/Connection.h"

namespace conversion {

// (table, column) of each nullable JSON column of the connection's database; asked once per run.
using JsonColumns = std::set<std::pair<std::string, std::string>>;
JsonColumns nullableJsonColumns(db::Connection& destination);

}  // namespace conversion
