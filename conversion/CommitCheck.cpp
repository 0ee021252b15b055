#include "conversion/CommitCheck.h"

#include <chrono>
#include <optional>
#include <thread>

#include "db/Error.h"
#include "db/Identifier.h"

namespace conversion {

namespace {

// How long the server may take to let the old session go: it finishes the statement in work (the
// COMMIT itself) first.
constexpr auto kSessionEndWait = std::chrono::seconds(10);

std::optional<long long> firstNumber(db::Connection& link, const std::string& sql) {
    const auto rows = link.textRows(sql);
    if (rows.empty() || rows.front().empty() || !rows.front().front()) return std::nullopt;
    return std::stoll(*rows.front().front());
}

// Ends the session and waits until the server has let it go, so that its transaction is what it
// will stay: made, or rolled back. False when it is still there after the wait.
bool sessionEnded(db::Connection& link, unsigned long long session) {
    if (session == 0) return false;
    const std::string id = std::to_string(session);
    try {
        link.executeStatement("kill connection " + id);
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError&) {
        // gone already (unknown thread), or the server will not let us: the wait tells
    }
    const auto deadline = std::chrono::steady_clock::now() + kSessionEndWait;
    for (;;) {
        if (firstNumber(link, "select count(*) from information_schema.processlist where id = " + id) == 0)
            return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

}  // namespace

CommitVerdict checkLostCommit(const db::LinkSettings& settings, const LostCommit& commit) {
    const long long written = (commit.replacing ? 0 : commit.rowsBefore) + commit.inserted;
    const long long asBefore = commit.rowsBefore;
    try {
        db::LinkSettings own = settings;
        own.connectTimeoutSeconds = 5;
        db::Connection checker("CommitCheck");
        checker.setLinkSettings(own);
        checker.connect();
        checker.executeStatement("set session lock_wait_timeout = 5");
        if (!sessionEnded(checker, commit.session)) return CommitVerdict::InDoubt;
        const std::optional<long long> now =
            firstNumber(checker, "select count(*) from " + db::quoteIdentifier(commit.table));
        if (!now) return CommitVerdict::InDoubt;
        // A transaction that changed nothing left the table the same either way.
        const bool changedNothing = commit.inserted == 0 && (!commit.replacing || commit.rowsBefore == 0);
        if (*now == written && (written != asBefore || changedNothing)) return CommitVerdict::Written;
        if (*now == asBefore && written != asBefore) return CommitVerdict::NotWritten;
    } catch (const std::exception&) {
        // no link, no count: nothing tells
    }
    return CommitVerdict::InDoubt;
}

std::string inDoubtLine(const std::string& table) {
    return "não foi possível confirmar se a tabela " + table + " foi gravada";
}

TableCommit::TableCommit(db::Connection& destination, const std::string& table, bool transactional, bool replacing)
    : destination_(destination), transactional_(transactional) {
    if (!transactional_) return;
    commit_.table = table;
    commit_.replacing = replacing;
    commit_.session = static_cast<unsigned long long>(firstNumber(destination_, "select connection_id()").value_or(0));
    // Counted in the transaction, as its inserts will find the table.
    if (!replacing)
        commit_.rowsBefore = firstNumber(destination_, "select count(*) from " + db::quoteIdentifier(table)).value_or(0);
}

std::exception_ptr TableCommit::commit(TableTransaction& transaction, TableResult& table, RunObserver& observer) {
    try {
        transaction.commit();
        return nullptr;
    } catch (const db::BrokenConnection&) {
        if (!transactional_) throw;
        commit_.inserted = table.inserted;
        table.commitAnswerLost = true;
        switch (checkLostCommit(destination_.linkSettings(), commit_)) {
        case CommitVerdict::Written:
            table.outcome = TableOutcome::Copied;
            return std::current_exception();
        case CommitVerdict::NotWritten:
            table.inserted = 0;
            observer.logLine("A ligação caiu ao gravar a tabela " + table.table +
                             ": a contagem de registros mostra que ela ficou como estava");
            throw;
        case CommitVerdict::InDoubt:
            table.outcome = TableOutcome::InDoubt;
            observer.logLine(inDoubtLine(table.table));
            throw;
        }
        throw;
    }
}

void TableCommit::rethrowNote(std::exception_ptr lost, RunObserver& observer) const {
    observer.logLine("A ligação caiu ao gravar a tabela " + commit_.table +
                     ": a contagem de registros confirma que ela foi gravada");
    std::rethrow_exception(lost);
}

}  // namespace conversion
