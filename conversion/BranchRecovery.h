#pragma once
// What a killed run left on the destination, ended by the next run before it reads a table. A run
// that splits a table over its lanes leaves, when it is killed between the prepares and the last
// commit, prepared XA branches that keep their rows and the table's locks across lost links and
// restarts, until someone ends them. Its decision is its mark row (XaBranch.h): visible to a plain
// read, every branch is committed; not visible, every branch is rolled back. Only this database's
// runs' branches are ours (XaBranch.h: isRunInto); another program's prepared work is never ended.
// A branch still attached to a live session (it answers kUnknownXid), and every branch of a run
// whose run lock is held, belong to a run that goes on: left, and counted.

#include <string>
#include <vector>

#include "conversion/RunResult.h"
#include "db/Connection.h"

namespace conversion {

struct BranchRecovery {
    // What was ended and left; with planOnly, what would be.
    RecoveredBranches counts;
    // One per killed run, in the program's words:
    //   "Transações de uma conversão interrompida (conversor-...): 3 confirmadas"
    //   "Transações de uma conversão interrompida (conversor-...): 4 desfeitas"
    //   "Transações de uma conversão interrompida (conversor-...): 2 em uso por outra conversão, mantidas"
    //   "Transações de uma conversão interrompida (conversor-...): 2 mantidas: sem direito de ler conversor_transacoes"
    // planOnly: "... 3 a confirmar na próxima conversão", "... 4 a desfazer na próxima conversão".
    std::vector<std::string> lines;
};

// On `destination`, on its database. Afterwards the mark rows no prepared branch needs any more
// are deleted, and the mark table dropped when it is empty and nothing was left (a drop that would
// wait for another session's lock is left for a later run). planOnly writes nothing: XA RECOVER
// and plain reads only.
// A server that refuses XA RECOVER (no right, a cluster, no XA) has nothing of ours: nothing
// recovered. A lost link leaves as a failure.
BranchRecovery recoverBranches(db::Connection& destination, bool planOnly = false);

}  // namespace conversion
