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

// Server error numbers the program acts on, each named once, here; callers use the names and the
// rules below, never the numbers.
constexpr unsigned int kTooManyConnections = 1040;  // max_connections reached
constexpr unsigned int kDatabaseAccessDenied = 1044;  // no right to the database (LOCK TABLES not granted)
constexpr unsigned int kAccessDenied = 1045;  // the login's user and password refused
constexpr unsigned int kServerShutdown = 1053;  // the server is shutting down: the session ends
// A statement the server cannot parse: BACKUP STAGE on a server without it (MySQL, MariaDB before 10.4).
constexpr unsigned int kParseError = 1064;
constexpr unsigned int kTableAccessDenied = 1142;  // a command denied on the table
constexpr unsigned int kNoSuchTable = 1146;
constexpr unsigned int kTooManyUserConnections = 1203;  // the account's max_user_connections
constexpr unsigned int kLockWaitTimeout = 1205;  // innodb_lock_wait_timeout or lock_wait_timeout passed
constexpr unsigned int kUserLimitReached = 1226;  // the account's max_user_connections or another resource limit
constexpr unsigned int kPrivilegeNeeded = 1227;  // a privilege the statement (or a login past the limit) needs
constexpr unsigned int kQueryInterrupted = 1317;  // KILL QUERY, or a statement timeout
constexpr unsigned int kUnknownXid = 1397;  // XAER_NOTA: no such XA branch, or one another live session holds
constexpr unsigned int kConnectionKilled = 1927;  // KILL: the session ends
// The client library's own: the link went while a statement waited for its answer.
constexpr unsigned int kLostDuringQuery = 2013;

// A server that will not take one more link for the account or for itself: max_connections,
// max_user_connections or a resource limit reached, or the reserved link that needs a privilege.
// A second link (a stream's, a monitor's, the snapshot's gate) is then done without.
bool refusesAnotherLink(unsigned int number);

// A refusal for want of a right to the database, the table or the statement, as opposed to
// one for the data or for a lock not given in time.
bool meansNoRight(unsigned int number);

// The one rule for a lost link: the failure's number says nothing more can be sent on the link.
// The client library's own failures are that (2000-2999; its network failures 5013-5015), except
// a character set it cannot read and a prepared statement used wrongly; so is a server that ended
// the session: killed (kConnectionKilled) or shutting down (kServerShutdown). Every other server
// number, and a statement the server interrupted (kQueryInterrupted), is a refusal on a link that
// still works.
bool meansLinkLost(unsigned int number);

// "Erro SQL: <text>", the form every SqlError is shown in; and a message without that prefix.
std::string sqlErrorMessage(std::string_view text);
std::string_view withoutSqlErrorPrefix(std::string_view message);

// Whether opening a table failed because there is no such table to read: the server lacks it
// (kNoSuchTable), or a column is of a type the reads cannot take. A broken link is never that.
bool meansTableNotFound(const Error& failure);

}  // namespace db
