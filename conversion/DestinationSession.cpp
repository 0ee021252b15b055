/*
 * Each class changes a destination session setting in its constructor and gives it back in
 * restore(), or in its destructor, which swallows failures. TableTransaction opens a transaction
 * that its destructor rolls back unless commit() ran first.
 */
#include "conversion/DestinationSession.h"

#include "conversion/SqlModes.h"

namespace conversion {

DestinationSession::DestinationSession(db::Connection& connection) : connection_(connection) {
    const auto checks = connection_.textRows("select @@session.foreign_key_checks");
    // Anything but a clear "0", including no answer, saves "1", so the checks come back on.
    savedKeyChecks_ = !checks.empty() && checks[0][0] && *checks[0][0] == "0" ? "0" : "1";
    connection_.executeStatement("set foreign_key_checks=0");
    savedModes_ = relaxSqlModes(connection_);
    const auto rows = connection_.textRows("select @@session.max_error_count");
    savedMaxErrors_ = rows.empty() || !rows[0][0] ? "64" : *rows[0][0];
    connection_.executeStatement("set session max_error_count = 65535");
}

DestinationSession::~DestinationSession() {
    if (restored_) return;
    try {
        restore();
    } catch (...) {
        // never throw from a destructor; a broken link took the session's settings with it anyway
    }
}

void DestinationSession::restore() {
    // Marked first so that a restore failing partway is not tried again by the destructor;
    // max_error_count, then the modes, then the checks.
    restored_ = true;
    // The saved text goes through std::stoul, so only a number reaches the statement; a non-number
    // throws instead.
    connection_.executeStatement("set session max_error_count = " + std::to_string(std::stoul(savedMaxErrors_)));
    restoreSqlModes(connection_, savedModes_);
    connection_.executeStatement("set foreign_key_checks=" + savedKeyChecks_);
}

UtcSession::UtcSession(db::Connection& connection, bool needed) : connection_(connection), active_(needed) {
    if (!active_) return;
    const auto rows = connection_.textRows("select @@session.time_zone");
    savedZone_ = rows.empty() || !rows[0][0] ? "SYSTEM" : *rows[0][0];
    connection_.executeStatement("set session time_zone = '+00:00'");
}

UtcSession::~UtcSession() {
    if (!active_) return;
    try {
        restore();
    } catch (...) {
        // never throw from a destructor; a broken link took the session's zone with it anyway
    }
}

void UtcSession::restore() {
    if (!active_) return;
    // Cleared first, so the zone is given back at most once.
    active_ = false;
    connection_.executeStatement("set session time_zone = '" + connection_.escape(savedZone_) + "'");
}

TableTransaction::TableTransaction(db::Connection& connection, bool transactional)
    : connection_(connection), open_(transactional) {
    if (open_) connection_.executeStatement("start transaction");
}

TableTransaction::~TableTransaction() {
    if (!open_) return;
    try {
        connection_.executeStatement("rollback");
    } catch (...) {
        // a lost link rolls the transaction back on the server by itself
    }
}

void TableTransaction::commit() {
    if (!open_) return;
    // Cleared before the statement, so a COMMIT that fails gets no rollback from the destructor;
    // its outcome is left to the caller.
    open_ = false;
    connection_.executeStatement("commit");
}

}  // namespace conversion
