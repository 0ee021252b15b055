#pragma once
// A destination table without transactions held by one run from before its delete to after its last
// insert, so that two runs at once never both empty it and both fill it. Two locks:
// - LOCK TABLES ... WRITE, which keeps every other client out meanwhile and lets MyISAM write fast.
//   The server locks the tables a trigger of the table uses along with it.
// - when the run replaces the table (the delete option), first a named lock (GET_LOCK) on the
//   database and table, which every such run takes whatever its rights, so runs wait for each other
//   even where one of them may not lock tables. A user without the right to lock tables goes on
//   with the named lock alone, which keeps other programs out of nothing: a refused statement's
//   count that they upset ends the table (conversion/KeptRows.h).
// Both wait as long as the session's lock_wait_timeout; a lock not given in time ends the run.

#include <string>

#include "db/Connection.h"

namespace conversion {

class TableLock {
public:
    // replacing: the run empties the table before filling it.
    TableLock(db::Connection& destination, const std::string& table, bool replacing);
    ~TableLock();  // releases what is still held; never throws
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;

    // Releases both locks; failures leave. MyISAM writes out its table as it is unlocked.
    void release();

private:
    db::Connection& destination_;
    std::string name_;  // the named lock's name, as a literal
    bool named_ = false;
    bool tables_ = false;
};

}  // namespace conversion
