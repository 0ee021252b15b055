#pragma once
// Failures of the database layer. Every failure is a values::Error carrying the text the operator
// is shown; what the server or the client library said comes with its error number and SQLSTATE,
// so that a caller can tell a broken link from a statement the server refused without reading texts.

#include <string>

#include "values/Error.h"

namespace db {

using values::Error;
using values::formatMessage;

// The server refused a statement, or the client library failed: "Erro SQL: <text>".
class SqlError : public Error {
public:
    SqlError(const std::string& message, unsigned int number, std::string sqlState)
        : Error(message), number_(number), sqlState_(std::move(sqlState)) {}

    unsigned int number() const { return number_; }
    const std::string& sqlState() const { return sqlState_; }

    // The server refused the row for its data (a duplicate key, a value the column cannot take, a
    // foreign key or check constraint, a trigger's SIGNAL and their kin), as opposed to a refusal
    // of the statement itself (no right, read-only, table full, lock wait, deadlock ...).
    bool refusesRowData() const;

private:
    unsigned int number_;
    std::string sqlState_;
};

// The link to the server is lost or unusable (the client library's own errors: gone away, lost
// during a query, cannot connect ...). Nothing more can be sent on it.
class BrokenConnection : public SqlError {
public:
    using SqlError::SqlError;
};

// A column of a declared type that the field reads do not know: the query cannot be opened.
class UnreadableColumn : public Error {
public:
    using Error::Error;
};

// Server error numbers the callers tell apart.
constexpr unsigned int kNoSuchTable = 1146;

// Whether opening a table failed because there is no such table to read: the server lacks it
// (kNoSuchTable), or a column is of a type the reads cannot take. A broken link is never that.
bool meansTableNotFound(const Error& failure);

// Client library error numbers are 2000 to 2999; a server's are below.
constexpr bool isClientErrorNumber(unsigned int number) { return number >= 2000 && number < 3000; }

}  // namespace db
