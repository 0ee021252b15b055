#include "db/ClientFailure.h"

#include "db/LinkActivity.h"

#include <mysql.h>

#include "values/Text.h"

namespace db {

namespace {

// The client library's texts may carry blanks or a line break at either end.
std::string trimmed(const char* text) { return std::string(values::trimmed(text ? text : "")); }

}  // namespace

ServerFailure lastFailure(st_mysql* link, std::string_view statement) {
    const char* state = mysql_sqlstate(link);
    return ServerFailure{trimmed(mysql_error(link)), mysql_errno(link), state ? state : "", std::string(statement)};
}

ServerFailure lastFailure(st_mysql_stmt* handle, std::string_view statement) {
    const char* state = mysql_stmt_sqlstate(handle);
    return ServerFailure{trimmed(mysql_stmt_error(handle)), mysql_stmt_errno(handle), state ? state : "",
                         std::string(statement)};
}

ServerFailure withWords(ServerFailure failure) {
    if (!failure.text.empty()) return failure;
    failure.text = "o servidor recusou a instrução sem dizer por quê";
    if (failure.number != 0) failure.text += " (erro " + std::to_string(failure.number) + ")";
    return failure;
}

void raiseFailure(ServerFailure failure) {
    failure = withWords(std::move(failure));
    // A link that its watcher found dead fails with what the watcher found.
    if (meansLinkLost(failure.number))
        if (auto verdict = LinkWait::currentVerdict()) throw LinkSilent(std::move(*verdict));
    if (meansLinkLost(failure.number)) throw BrokenConnection(std::move(failure));
    throw SqlError(std::move(failure));
}

}  // namespace db
