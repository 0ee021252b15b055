#pragma once
// A table's commit whose answer never came (the link dropped while COMMIT was on its way or being
// answered) may have gone through. The server can tell afterwards: once the session that sent it
// is gone its transaction is final, and the table's rows say which way it went, when nothing else
// writes the table meanwhile. A count that fits both ways, or neither, leaves the table in doubt.

#include <exception>
#include <string>

#include "conversion/DestinationSession.h"
#include "conversion/RunObserver.h"
#include "conversion/RunResult.h"
#include "db/Connection.h"

namespace conversion {

enum class CommitVerdict { Written, NotWritten, InDoubt };

// What the transaction did, as the run knows it.
struct LostCommit {
    std::string table;
    unsigned long long session = 0;  // the server's id of the link that sent the COMMIT
    bool replacing = false;          // the transaction began with the table's delete
    long long rowsBefore = 0;        // the table's rows as the transaction found them
    long long inserted = 0;          // rows the transaction inserted
    bool rowsKnown = true;           // false: rowsBefore could not be counted (no right to read the table)
};

// On a link of its own made with `settings`: waits a few seconds for the server to let the old
// session go, ends it when the server keeps it (a COMMIT still on the network must never land after
// the count) and waits again, then counts the table's rows. In doubt whenever any of it fails.
CommitVerdict checkLostCommit(const db::LinkSettings& settings, const LostCommit& commit);

// "não foi possível confirmar se a tabela T foi gravada"
std::string inDoubtLine(const std::string& table);

// One table's commit, from the start of its transaction: what the check needs is noted as the
// copy goes (a session that has no transaction checks nothing).
class TableCommit {
public:
    // At the start of the transaction, before the table's delete: the link's session, and the
    // table's rows unless a delete is to come (it tells them itself, deleted()).
    TableCommit(db::Connection& destination, const std::string& table, bool transactional, bool replacing);
    void deleted(long long rows) { commit_.rowsBefore = rows; }

    // Commits. A lost link during it: the check decides the table's outcome (copied, failed or in
    // doubt) and tells it in the log; the failure then leaves, unless the commit was made, when it
    // is handed back so that the table is told as copied first (then rethrowNote()). Null: the
    // commit was answered.
    std::exception_ptr commit(TableTransaction& transaction, TableResult& table, RunObserver& observer);
    // After the table's "OK!": the note that its commit was confirmed by a count, then the failure.
    [[noreturn]] void rethrowNote(std::exception_ptr lost, RunObserver& observer) const;

private:
    db::Connection& destination_;
    bool transactional_;
    LostCommit commit_;
};

}  // namespace conversion
