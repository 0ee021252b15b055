#pragma once
// What one run's distributed transaction is called on the destination, and how its statements are
// written. A big table filled from several lanes is one XA transaction: one branch per lane, all
// prepared before any is committed. The run's global id starts with kRunPrefix, so that a later
// run knows which prepared branches are a conversion's own (another program's are never ended
// here); the decision to commit is written down as a row of kMarkTable in the first branch, which
// is prepared last and committed first.

#include <optional>
#include <string>
#include <vector>

#include "db/Connection.h"

namespace conversion {

inline constexpr const char* kRunPrefix = "conversor-";
// In the destination database while a run splits a table, and after a killed one until the next.
inline constexpr const char* kMarkTable = "conversor_transacoes";
// The formatID of every branch a run makes.
inline constexpr long kBranchFormat = 1;

struct BranchId {
    std::string gtrid;
    std::string bqual;
    long format = kBranchFormat;
};

// The global id of a run into `database`: "conversor-<databaseTag>-<a random number per
// process>-<milliseconds since the epoch>-<a counter>", unique across runs and machines. XA
// RECOVER lists the prepared branches of every database on the server, and a run's mark is in its
// own database only: the next run ends only the branches tagged with its own database, whose mark
// it can read (BranchRecovery.h).
std::string newRunId(const std::string& database);
// The database a link's run ids are tagged with: the server's database() on the link, as the
// recovery reads it (empty when the link is on none).
std::string runDatabase(db::Connection& destination);
// "d" and 16 hex digits of a hash of the database's name, as the server names it: the same in
// every build and version of the program.
std::string databaseTag(const std::string& database);
// Whether a global id is one of newRunId(database)'s.
bool isRunInto(const std::string& gtrid, const std::string& database);

// While a run may still end its branches, it holds the server's user lock named by its global id
// (GET_LOCK), taken before its first XA START on a link it keeps to the end: another run's recovery
// leaves the branches of a run whose lock is held, even those whose link was lost. Throws when
// the lock is taken already (not a new id).
void takeRunLock(db::Connection& link, const std::string& gtrid);
bool runLockHeld(db::Connection& link, const std::string& gtrid);

// verb: "xa start", "xa end", "xa prepare", "xa commit", "xa rollback". The ids go as hex literals,
// so whatever bytes a recovered id holds cannot change the statement.
std::string xaStatement(const char* verb, const BranchId& branch);

// Whether a prepared branch stays prepared when its link is lost, and can be ended by another link
// afterwards (MariaDB 10.5 and later; before, a lost link rolled it back, which would leave a table
// half committed). Only then may a table be split.
bool preparedBranchesOutliveLinks(db::Connection& destination);

// The branches prepared on the destination's server (XA RECOVER), of every program; a server that
// will not list them (no right) gives none, a lost link leaves.
std::vector<BranchId> preparedBranches(db::Connection& destination);
// The same, nullopt when the server will not list them: nothing can then be told of any branch.
std::optional<std::vector<BranchId>> listedBranches(db::Connection& destination);

// The mark table, made when it is missing (InnoDB, so that its rows commit with a branch).
void ensureMarkTable(db::Connection& destination);
// The insert of one run's mark, to be sent inside its first branch.
std::string markInsert(db::Connection& destination, const std::string& gtrid, int branches);

}  // namespace conversion
