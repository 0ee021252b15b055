#pragma once
// The steps the copy takes on a query for each statement: close, clear, one line, then run it.

#include <string>

#include "db/Query.h"

namespace conversion {

inline void executeStatement(db::Query& query, const std::string& statement) {
    query.close();
    query.clearSql();
    query.addSql(statement);
    query.execute();
}

inline void openStatement(db::Query& query, const std::string& statement) {
    query.close();
    query.clearSql();
    query.addSql(statement);
    query.open();
}

}  // namespace conversion
