#pragma once
// Failures of the database layer. Every failure is a values::Error carrying the text the operator
// is shown; what the server or the client library said comes with its error number and SQLSTATE,
// so that a caller can tell a broken link from a statement the server refused without reading texts.
// db/ClientFailure.h turns a failed client-library call into the right one of these.

#include <string>
#include <string_view>

#include "db/LinkSettings.h"
#include "values/Error.h"

namespace db {

using values::Error;
using values::formatMessage;

// What the server or the client library said about a failure, and the statement it answered.
struct ServerFailure {
    std::string text;       // its own words, trimmed
    unsigned int number = 0;
    std::string sqlState;
    std::string statement;  // empty for a login or the session's own set-up
    LinkSide side = LinkSide::Unnamed;  // the server that said it, as the link's settings name it
};

// The server refused a statement, or the client library failed: "Erro SQL: <text>".
class SqlError : public Error {
public:
    explicit SqlError(ServerFailure failure);

    unsigned int number() const { return failure_.number; }
    const std::string& sqlState() const { return failure_.sqlState; }
    // What the server said, without the prefix the operator sees.
    const std::string& serverText() const { return failure_.text; }
    // The statement that failed, as it was sent; empty when the failure answered none.
    const std::string& statement() const { return failure_.statement; }
    // The server the failure came from, as the failed link's settings name it.
    LinkSide side() const { return failure_.side; }

    // The server refused the row for its data (a duplicate key, a value the column cannot take, a
    // foreign key or check constraint, a trigger's SIGNAL and their kin), as opposed to a refusal
    // of the statement itself (no right, read-only, table full, lock wait, deadlock ...).
    bool refusesRowData() const;

private:
    ServerFailure failure_;
};

// The link to the server is lost or unusable (meansLinkLost). Nothing more can be sent on it.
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
constexpr unsigned int kAccessDenied = 1045;  // the login's user and password refused

// The one rule for a lost link: the failure's number says nothing more can be sent on the link.
// The client library's own failures are that (2000-2999; its network failures 5013-5015), except
// a character set it cannot read and a prepared statement used wrongly; so is a server that ended
// the session: killed (1927) or shutting down (1053). Every other server number, and a statement
// the server interrupted (KILL QUERY, 1317), is a refusal on a link that still works.
bool meansLinkLost(unsigned int number);

// "Erro SQL: <text>", the form every SqlError is shown in; and a message without that prefix.
std::string sqlErrorMessage(std::string_view text);
std::string_view withoutSqlErrorPrefix(std::string_view message);

// Whether opening a table failed because there is no such table to read: the server lacks it
// (kNoSuchTable), or a column is of a type the reads cannot take. A broken link is never that.
bool meansTableNotFound(const Error& failure);

}  // namespace db
