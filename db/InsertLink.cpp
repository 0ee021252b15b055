/*
 * Prepares and executes a prepared insert's statements on its connection's link and turns the
 * client library's failures into the errors of db/Error.h. Each call that may block sits inside a
 * LinkWait, so a watcher sees that the owner is waiting.
 */
#include "db/InsertLink.h"

#include <mysql.h>

#include "db/ClientFailure.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/LinkActivity.h"
#include "db/PreparedInsert.h"

namespace db {

// Called by the handle when it goes, so a statement is closed exactly once.
void StatementCloser::operator()(st_mysql_stmt* statement) const noexcept { mysql_stmt_close(statement); }

void InsertLink::checkOwner() const { connection_->checkOwner(); }

StatementHandle InsertLink::prepare(const std::string& sql) const {
    connection_->checkOwner();
    MYSQL* link = connection_->link_.get();
    const LinkWait waiting(connection_->activity());
    MYSQL_STMT* statement = mysql_stmt_init(link);
    if (!statement) raiseFailure(link, sql, connection_->linkSettings().side);
    if (mysql_stmt_prepare(statement, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        // The failure is read before the close, because after the close the statement is gone.
        ServerFailure failure = lastFailure(statement, sql);
        mysql_stmt_close(statement);
        // The multi-row path prepares in the middle of a table, where a lost link is no refusal.
        raiseFailure(std::move(failure), connection_->linkSettings().side);
    }
    return StatementHandle(statement);
}

BatchResult InsertLink::execute(st_mysql_stmt* statement) const {
    BatchResult result;
    const LinkWait waiting(connection_->activity());
    if (mysql_stmt_execute(statement) == 0) {
        result.affectedRows = mysql_stmt_affected_rows(statement);
        result.warnings = static_cast<unsigned>(mysql_stmt_warning_count(statement));
        return result;
    }
    // Only a lost link throws. Any other failure is handed back as the refusal, and affectedRows
    // and warnings stay at their defaults.
    ServerFailure failure = withWords(lastFailure(statement, {}));
    failure.side = connection_->linkSettings().side;
    if (meansLinkLost(failure.number)) raiseFailure(std::move(failure));
    result.refusal.emplace(std::move(failure));
    return result;
}

void InsertLink::raise(st_mysql_stmt* statement) const {
    raiseFailure(statement, {}, connection_->linkSettings().side);
}

}  // namespace db
