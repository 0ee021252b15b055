#include "conversion/BranchRecovery.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>

#include "conversion/SessionSettings.h"
#include "conversion/XaBranch.h"
#include "db/Error.h"
#include "db/Identifier.h"

namespace conversion {

namespace {

// How long the mark table's drop may wait for another session's hold on the table: a run that
// has just written its mark holds it until its first branch ends, and this run must not wait.
constexpr int kDropWaitSeconds = 1;

using Marks = std::set<std::string>;

std::string markTable() { return db::quoteIdentifier(kMarkTable); }

// What a plain read of the mark table sees: its marks, no table, or a table this account may not
// read (a missing table is told so too where the account has rights on some tables only).
struct MarkRead {
    enum State { Missing, Unreadable, Read } state = Missing;
    Marks marks;
};

MarkRead readMarks(db::Connection& link) {
    MarkRead read;
    try {
        for (const auto& row : link.textRows("select gtrid from " + markTable()))
            if (!row.empty() && row[0]) read.marks.insert(*row[0]);
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError& refused) {
        if (refused.number() == db::kNoSuchTable) return read;
        if (!db::meansNoRight(refused.number())) throw;
        read.state = MarkRead::Unreadable;
        return read;
    }
    read.state = MarkRead::Read;
    return read;
}

// false: the branch is attached to a live session (or gone meanwhile), which only it may end.
bool ended(db::Connection& link, const char* verb, const BranchId& branch) {
    try {
        link.executeStatement(xaStatement(verb, branch));
        return true;
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError& refused) {
        if (refused.number() != db::kUnknownXid) throw;
        return false;
    }
}

std::string counted(long long n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

std::string heldText(long long n) {
    return counted(n, "em uso por outra conversão, mantida", "em uso por outra conversão, mantidas");
}

std::string runLine(const std::string& gtrid, const std::vector<std::string>& parts) {
    std::string line = "Transações de uma conversão interrompida (" + gtrid + "): ";
    for (std::size_t i = 0; i < parts.size(); ++i) line += (i ? "; " : "") + parts[i];
    return line;
}

// The mark rows no prepared branch needs any more, deleted; then the table dropped when it is empty,
// unless another session holds it.
void clearMarks(db::Connection& link, const Marks& done, bool anyLeft) {
    if (!done.empty()) {
        std::string list;
        for (const std::string& gtrid : done) list += (list.empty() ? "'" : ", '") + link.escape(gtrid) + "'";
        link.executeStatement("delete from " + markTable() + " where gtrid in (" + list + ")");
    }
    if (anyLeft || !link.textRows("select 1 from " + markTable() + " limit 1").empty()) return;
    SessionSettings session(link, {{"lock_wait_timeout", true}});
    session.set("lock_wait_timeout", std::to_string(kDropWaitSeconds));
    try {
        link.executeStatement("drop table if exists " + markTable());
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError& refused) {
        // Held by a run that has just written its mark, or not ours to drop: left for a later run.
        if (refused.number() != db::kLockWaitTimeout && !db::meansNoRight(refused.number())) throw;
    }
    session.restore();
}

}  // namespace

BranchRecovery recoverBranches(db::Connection& destination, bool planOnly) {
    BranchRecovery recovery;
    const std::string database = runDatabase(destination);
    if (database.empty()) return recovery;

    // Read before the listing: a mark seen then whose run has no branch listed had every branch
    // committed, and is needed no more.
    const MarkRead marksBefore = readMarks(destination);
    const std::optional<std::vector<BranchId>> listed = listedBranches(destination);
    if (!listed) return recovery;

    std::set<std::string> listedRuns;
    std::map<std::string, std::vector<BranchId>> runs;
    for (const BranchId& branch : *listed) {
        listedRuns.insert(branch.gtrid);
        if (branch.format == kBranchFormat && isRunInto(branch.gtrid, database)) runs[branch.gtrid].push_back(branch);
    }
    // Read after the listing: a run that commits meanwhile has committed its first branch, and its
    // mark with it, before any other branch.
    const MarkRead marks = runs.empty() ? marksBefore : readMarks(destination);

    Marks done;
    for (auto& [gtrid, branches] : runs) {
        // The first branch first: held by a live run, it tells that the run goes on.
        std::stable_partition(branches.begin(), branches.end(), [](const BranchId& b) { return b.bqual == "0"; });
        const auto n = static_cast<long long>(branches.size());
        if (runLockHeld(destination, gtrid)) {
            recovery.counts.left += n;
            recovery.lines.push_back(runLine(gtrid, {heldText(n)}));
            continue;
        }
        if (marks.state == MarkRead::Unreadable) {  // its decision cannot be told here
            recovery.counts.left += n;
            recovery.lines.push_back(
                runLine(gtrid, {counted(n, "mantida", "mantidas") + ": sem direito de ler " + kMarkTable}));
            continue;
        }
        const bool decided = marks.marks.count(gtrid) > 0;
        if (planOnly) {
            (decided ? recovery.counts.committed : recovery.counts.rolledBack) += n;
            recovery.lines.push_back(runLine(
                gtrid, {std::to_string(n) + (decided ? " a confirmar" : " a desfazer") + " na próxima conversão"}));
            continue;
        }
        long long endedHere = 0, held = 0;
        for (const BranchId& branch : branches) {
            if (ended(destination, decided ? "xa commit" : "xa rollback", branch)) {
                ++endedHere;
                continue;
            }
            ++held;
            // Undecided, and its first branch in a live session: that run may still commit it and
            // then every other one, so none is rolled back under it.
            if (!decided && branch.bqual == "0") {
                held = n;
                break;
            }
        }
        (decided ? recovery.counts.committed : recovery.counts.rolledBack) += endedHere;
        recovery.counts.left += held;
        std::vector<std::string> parts;
        if (endedHere > 0)
            parts.push_back(decided ? counted(endedHere, "confirmada", "confirmadas")
                                    : counted(endedHere, "desfeita", "desfeitas"));
        if (held > 0) parts.push_back(heldText(held));
        recovery.lines.push_back(runLine(gtrid, parts));
        if (decided && held == 0) done.insert(gtrid);
    }

    if (planOnly || marksBefore.state != MarkRead::Read || marks.state != MarkRead::Read) return recovery;
    for (const std::string& gtrid : marksBefore.marks)
        if (listedRuns.count(gtrid) == 0) done.insert(gtrid);
    clearMarks(destination, done, recovery.counts.left > 0);
    return recovery;
}

}  // namespace conversion
