#pragma once
// The one place a failed client-library call becomes an error: what the link or the statement
// handle says (text, number, SQLSTATE) with the statement that failed, thrown as
// db::BrokenConnection when the link is lost (db::meansLinkLost) and as db::SqlError otherwise.
// Used by db/ only; mysql.h stays out.

#include <string_view>

#include "db/Error.h"

struct st_mysql;
struct st_mysql_stmt;

namespace db {

// The last failure on the link, or on the prepared statement.
ServerFailure lastFailure(st_mysql* link, std::string_view statement = {});
ServerFailure lastFailure(st_mysql_stmt* handle, std::string_view statement);

// The failure with a text of ours when the client library gives none: "o servidor recusou a
// instrução sem dizer por quê", with " (erro <number>)" when it gives a number. A refusal is
// never left without words, nor let through for want of them.
ServerFailure withWords(ServerFailure failure);

// Throws the failure as the error of its kind, with words (withWords).
[[noreturn]] void raiseFailure(ServerFailure failure);
[[noreturn]] inline void raiseFailure(ServerFailure failure, LinkSide side) {
    failure.side = side;
    raiseFailure(std::move(failure));
}
[[noreturn]] inline void raiseFailure(st_mysql* link, std::string_view statement = {}) {
    raiseFailure(lastFailure(link, statement));
}
[[noreturn]] inline void raiseFailure(st_mysql_stmt* handle, std::string_view statement) {
    raiseFailure(lastFailure(handle, statement));
}
[[noreturn]] inline void raiseFailure(st_mysql* link, std::string_view statement, LinkSide side) {
    raiseFailure(lastFailure(link, statement), side);
}
[[noreturn]] inline void raiseFailure(st_mysql_stmt* handle, std::string_view statement, LinkSide side) {
    raiseFailure(lastFailure(handle, statement), side);
}

}  // namespace db
