#include "conversion/TableLock.h"

#include "db/Error.h"
#include "db/Identifier.h"

namespace conversion {

TableLock::TableLock(db::Connection& destination, const std::string& table, bool replacing)
    : destination_(destination) {
    if (replacing) {
        // Names are at most 64 characters: the database and table go as a digest, the same for every run.
        const std::string key = "'" + destination.escape(table) + "'";
        name_ = "concat('conversor:', sha1(concat(database(), '.', " + key + ")))";
        const std::string ask = "select get_lock(" + name_ + ", @@lock_wait_timeout)";
        const auto given = destination_.textRows(ask);
        if (given.empty() || !given.front().front() || *given.front().front() != "1")
            throw db::SqlError(
                {"a tabela " + table + " está sendo gravada por outra conversão e o tempo de espera se esgotou",
                 db::kLockWaitTimeout, "HY000", ask, destination_.linkSettings().side});
        named_ = true;
    }
    try {
        destination_.executeStatement("lock tables " + db::quoteIdentifier(table) + " write");
        tables_ = true;
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError& failure) {
        if (db::meansNoRight(failure.number())) return;  // no right to lock, as opposed to a lock not given in time
        // the window may start another run on this link: the named lock must not stay behind
        try {
            release();
        } catch (...) {
        }
        throw;
    }
}

TableLock::~TableLock() {
    try {
        release();
    } catch (...) {
        // a lost link took the locks with it
    }
}

void TableLock::release() {
    if (tables_) {
        tables_ = false;
        destination_.executeStatement("unlock tables");
    }
    if (named_) {
        named_ = false;
        destination_.executeStatement("do release_lock(" + name_ + ")");
    }
}

}  // namespace conversion
