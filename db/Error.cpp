#include "db/Error.h"

#include <errmsg.h>

#include <algorithm>

namespace db {

static_assert(kLostDuringQuery == CR_SERVER_LOST);

namespace {

constexpr std::string_view kSqlErrorPrefix = "Erro SQL: ";

// The client library's own numbers that leave the link as it was: a character set file it cannot
// read, and a prepared statement used wrongly or without data.
constexpr unsigned int kClientErrorsOnALiveLink[] = {
    CR_CANT_READ_CHARSET, CR_NO_PREPARE_STMT,    CR_PARAMS_NOT_BOUND, CR_INVALID_PARAMETER_NO,
    CR_INVALID_BUFFER_USE, CR_UNSUPPORTED_PARAM_TYPE, CR_NO_DATA,     CR_NO_STMT_METADATA,
    CR_STMT_CLOSED,       CR_NEW_STMT_METADATA,
};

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

bool meansLinkLost(unsigned int number) {
    if (number >= CR_MIN_ERROR && number <= CR_MAX_ERROR)
        return std::find(std::begin(kClientErrorsOnALiveLink), std::end(kClientErrorsOnALiveLink), number) ==
               std::end(kClientErrorsOnALiveLink);
    if (number >= CR_ERR_NET_READ && number <= CR_ERR_NET_UNCOMPRESS) return true;
    return number == kServerShutdown || number == kConnectionKilled;
}

bool refusesAnotherLink(unsigned int number) {
    return number == kTooManyConnections || number == kTooManyUserConnections || number == kUserLimitReached ||
           number == kPrivilegeNeeded;
}

bool meansNoRight(unsigned int number) {
    return number == kDatabaseAccessDenied || number == kTableAccessDenied || number == kPrivilegeNeeded;
}

std::string sqlErrorMessage(std::string_view text) {
    std::string message(kSqlErrorPrefix);
    message += text;
    return message;
}

std::string_view withoutSqlErrorPrefix(std::string_view message) {
    return message.substr(0, kSqlErrorPrefix.size()) == kSqlErrorPrefix ? message.substr(kSqlErrorPrefix.size())
                                                                         : message;
}

SqlError::SqlError(ServerFailure failure) : Error(sqlErrorMessage(failure.text)), failure_(std::move(failure)) {}

bool meansTableNotFound(const Error& failure) {
    if (dynamic_cast<const UnreadableColumn*>(&failure)) return true;
    const auto* sql = dynamic_cast<const SqlError*>(&failure);
    return sql && !dynamic_cast<const BrokenConnection*>(sql) && sql->number() == kNoSuchTable;
}

bool SqlError::refusesRowData() const {
    // The client library's own failures are never about a row's data.
    if ((failure_.number >= CR_MIN_ERROR && failure_.number <= CR_MAX_ERROR) || meansLinkLost(failure_.number))
        return false;
    if (std::find(std::begin(kRowDataErrors), std::end(kRowDataErrors), failure_.number) != std::end(kRowDataErrors))
        return true;
    // Integrity constraint violations (23) and data exceptions (22) by their class, and the class a
    // SIGNAL uses by default (45).
    const std::string cls = failure_.sqlState.substr(0, 2);
    return cls == "22" || cls == "23" || cls == "45";
}

}  // namespace db
