#include "conversion/DestinationSession.h"

#include <vector>

#include "conversion/SqlModes.h"

namespace conversion {

DestinationSession::DestinationSession(db::Connection& connection)
    : settings_(connection, {{"foreign_key_checks", true}, {"sql_mode", false}, {"max_error_count", true}}) {
    settings_.set("foreign_key_checks", "0");
    settings_.set("sql_mode", withoutStrictModes(settings_.own("sql_mode").value_or("")));
    settings_.set("max_error_count", "65535");
}

UtcSession::UtcSession(db::Connection& connection, bool needed) {
    if (!needed) return;
    settings_.emplace(connection, std::vector<SessionVariable>{{"time_zone", false}});
    ownZone_ = settings_->own("time_zone").value_or("SYSTEM");
    settings_->set("time_zone", "+00:00");
}

void UtcSession::restore() {
    if (settings_) settings_->restore();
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
    open_ = false;
    connection_.executeStatement("commit");
}

}  // namespace conversion
