#include "conversion/CommitCheck.h"

#include <chrono>
#include <optional>
#include <thread>

#include "db/Error.h"
#include "db/RowCount.h"
#include "db/SideLink.h"

namespace conversion {

namespace {

// How long the server may take to end the old session by itself: it does once it has answered
// the COMMIT (or whatever it was doing) and finds the link closed. A link that went silent is not
// found closed for a long while: the session is then ended for it, and let go once the statement
// in work is over.
constexpr auto kSessionOwnEnd = std::chrono::seconds(3);
constexpr auto kSessionEndAfterKill = std::chrono::seconds(7);

std::optional<long long> firstNumber(db::Connection& link, const std::string& sql) {
    const auto rows = link.textRows(sql);
    if (rows.empty() || rows.front().empty() || !rows.front().front()) return std::nullopt;
    return std::stoll(*rows.front().front());
}

bool sessionGone(db::Connection& link, const std::string& id) {
    return firstNumber(link, "select count(*) from information_schema.processlist where id = " + id) == 0;
}

// Until the server has let the session go, within `wait`.
bool waitUntilGone(db::Connection& link, const std::string& id, std::chrono::steady_clock::duration wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        if (sessionGone(link, id)) return true;
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Waits until the session is gone, so that its transaction is what it will stay: made, or rolled
// back. Ended first when the server keeps it (a COMMIT still on the network must never land after
// the count). False when it is still there after the waits.
bool sessionEnded(db::Connection& link, unsigned long long session) {
    if (session == 0) return false;
    const std::string id = std::to_string(session);
    if (waitUntilGone(link, id, kSessionOwnEnd)) return true;
    try {
        link.executeStatement("kill connection " + id);
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError&) {
        // gone meanwhile (unknown thread), or the server will not let us: the wait tells
    }
    return waitUntilGone(link, id, kSessionEndAfterKill);
}

}  // namespace

CommitVerdict checkLostCommit(const db::LinkSettings& settings, const LostCommit& commit) {
    const long long written = (commit.replacing ? 0 : commit.rowsBefore) + commit.inserted;
    const long long asBefore = commit.rowsBefore;
    try {
        db::Connection checker("CommitCheck");
        db::logInSideLink(checker, settings);
        if (!sessionEnded(checker, commit.session) || !commit.rowsKnown) return CommitVerdict::InDoubt;
        const std::optional<long long> now = db::countRows(checker, commit.table);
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
    if (replacing) return;
    // Counted in the transaction, as its inserts will find the table. A user who may insert but not
    // read goes on without: a lost commit's answer then stays in doubt.
    try {
        const auto rows = db::countRows(destination_, table);
        commit_.rowsBefore = rows.value_or(0);
        commit_.rowsKnown = rows.has_value();
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError& failure) {
        if (failure.number() == db::kQueryInterrupted) throw;  // a stop
        commit_.rowsKnown = false;
    }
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
