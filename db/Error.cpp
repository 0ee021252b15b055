#include "db/Error.h"

#include <algorithm>

namespace db {

namespace {

// Server errors in the general SQLSTATE HY000 that still mean "this row's data": no default for a
// column, an incorrect value for a column, a trigger's SIGNAL, a check constraint. MariaDB and
// MySQL share the numbers below 3000; above, each has its own.
constexpr unsigned int kRowDataErrors[] = {
    1048,  // column cannot be null
    1062,  // duplicate entry
    1169,  // duplicate entry on a unique constraint
    1216, 1217, 1451, 1452,  // foreign key constraints
    1264,  // out of range
    1265,  // data truncated
    1292,  // incorrect value
    1300,  // invalid character string
    1364,  // no default value
    1365,  // division by zero
    1366,  // incorrect value for a column
    1367,  // illegal value
    1406,  // data too long
    1411,  // incorrect value for a function
    1525,  // incorrect value of a type
    1526,  // no partition for the value
    1557,  // duplicate on a foreign key
    1586,  // duplicate entry for a key
    1644,  // SIGNAL from a trigger
    1690,  // value out of range
    1859,  // duplicate entry in an unknown index
    3819,  // check constraint (MySQL)
    4025,  // check constraint (MariaDB)
};

}  // namespace

bool meansTableNotFound(const Error& failure) {
    if (dynamic_cast<const UnreadableColumn*>(&failure)) return true;
    const auto* sql = dynamic_cast<const SqlError*>(&failure);
    return sql && !dynamic_cast<const BrokenConnection*>(sql) && sql->number() == kNoSuchTable;
}

bool SqlError::refusesRowData() const {
    if (isClientErrorNumber(number_)) return false;
    if (std::find(std::begin(kRowDataErrors), std::end(kRowDataErrors), number_) != std::end(kRowDataErrors))
        return true;
    // Integrity constraint violations (23) and data exceptions (22) by their class, and the class a
    // SIGNAL uses by default (45).
    const std::string cls = sqlState_.substr(0, 2);
    return cls == "22" || cls == "23" || cls == "45";
}

}  // namespace db
