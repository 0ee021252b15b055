#pragma once
// The fallback values of the column rules were made for servers that store the nearest value
// instead of refusing it. For the run the destination session drops the strict and zero-date modes,
// and gets its own modes back at the end.

#include <string>

#include "db/Connection.h"

namespace conversion {

// The modes without STRICT_TRANS_TABLES, STRICT_ALL_TABLES, TRADITIONAL, NO_ZERO_DATE, NO_ZERO_IN_DATE.
std::string withoutStrictModes(const std::string& modes);

// Reads the session's modes on the connection, relaxes them, and returns the old ones.
std::string relaxSqlModes(db::Connection& connection);
void restoreSqlModes(db::Connection& connection, const std::string& modes);

}  // namespace conversion
