#pragma once
// The destination's nullable columns where a source NULL stays NULL. The column rules give a NULL
// the kind's fallback (0, '', the zero date), which most columns take as it is; a few would not:
// MariaDB's JSON check fails on '', a TIMESTAMP, TIME, YEAR, ENUM or a number column of the text
// kind stores '' as its zero only with a warning ("Data truncated", "Incorrect integer value"), and
// a foreign key's column would point at a parent row that is not there. A NULL is what the source
// holds and what such a column takes without a word.

#include <map>
#include <string>
#include <utility>

#include "db/Connection.h"

namespace conversion {

enum class NullKept {
    No,
    Json,  // no JSON text at all
    Adjusted,  // the fallback would be adjusted by the server
    ForeignKey,  // the fallback would be a child without its parent
};

// (table, column) of each such column of the connection's database; asked once per run.
using KeptNulls = std::map<std::pair<std::string, std::string>, NullKept>;
KeptNulls keptNulls(db::Connection& destination);

}  // namespace conversion
