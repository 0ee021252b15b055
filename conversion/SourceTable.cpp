#include "conversion/SourceTable.h"

#include <chrono>
#include <thread>

#include "db/Error.h"
#include "db/Identifier.h"
#include "db/JoiningThread.h"
#include "db/RowCount.h"

namespace conversion {

namespace {

long long countRows(db::Connection& connection, const std::string& table) {
    return db::countRows(connection, table).value_or(0);
}

// How long an abandoned count is left to its server monitor's interruption before its link's
// socket is shut down: a stop's own grace.
constexpr std::chrono::milliseconds kInterruptGrace{2000};
constexpr std::chrono::milliseconds kLookEvery{10};

}  // namespace

// The count's thread, its link lent to it, and what it counted. The thread goes first: it is joined
// before the loan ends.
struct RowTotal::Counting {
    explicit Counting(db::Connection& link) : activity(link.activity()), loan({&link}) {}

    std::shared_ptr<db::LinkActivity> activity;
    db::LinkLoan loan;
    long long rows = 0;  // the thread's, until it has ended
    db::JoiningThread thread;

    // Waits at most `limit` for the count's end; true when it has ended.
    bool endsWithin(std::chrono::milliseconds limit) const {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!thread.ended()) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(kLookEvery);
        }
        return true;
    }
};

RowTotal::RowTotal(long long known) : known_(known) {}

RowTotal::RowTotal(db::Connection& link, std::string table) : counting_(std::make_unique<Counting>(link)) {
    counting_->thread.start([&link, counting = counting_.get(), table = std::move(table)] {
        const auto hold = counting->loan.borrow();
        counting->rows = countRows(link, table);
    });
}

RowTotal::RowTotal(RowTotal&& other) noexcept : known_(other.known_), counting_(std::move(other.counting_)) {}

RowTotal::~RowTotal() {
    if (!counting_) return;
    if (!counting_->thread.ended()) {
        const bool watched = counting_->activity->askInterrupt();
        if (!watched || !counting_->endsWithin(kInterruptGrace)) counting_->activity->shutDown();
    }
    static_cast<void>(counting_->thread.finish());  // interrupted, or the link lost: nobody waits for it
    counting_->activity->takeBackInterrupt();
}

void RowTotal::takeCount() {
    const std::unique_ptr<Counting> counted = std::move(counting_);  // the link is its owner's again after
    counted->thread.join();
    known_ = counted->rows;
}

std::optional<long long> RowTotal::ifKnown() {
    if (!known_ && counting_ && counting_->thread.ended()) takeCount();
    return known_;
}

long long RowTotal::wait(const StopRequest* stop) {
    if (!known_ && counting_) {
        while (!counting_->endsWithin(std::chrono::milliseconds(50))) stopIfRequested(stop);
        takeCount();
    }
    return known_.value_or(0);
}

std::map<std::string, SourceEstimate> estimatedRows(db::Connection& source) {
    std::map<std::string, SourceEstimate> rows;
    try {
        for (const auto& row : source.textRows("select table_name, table_rows, data_length from "
                                               "information_schema.tables where table_schema = database()"))
            if (row.size() == 3 && row[0] && row[1])
                rows[*row[0]] = SourceEstimate{std::stoll(*row[1]), row[2] ? std::stoll(*row[2]) : 0};
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError&) {
        return {};  // no estimates: every table is counted before it is opened, which costs only time
    }
    return rows;
}

bool streamLinkIn(db::RowStream& stream, RunObserver& observer, std::atomic<bool>& refused) {
    if (refused) return false;
    try {
        stream.connect();
        return true;
    } catch (const db::SqlError& failure) {
        if (!db::refusesAnotherLink(failure.number())) throw;
        // Said once for the run, by the first lane refused.
        if (refused.exchange(true)) return false;
        observer.logLine("Origem: o servidor recusou mais uma conexão (" + failure.serverText() +
                         "); as tabelas grandes são lidas inteiras antes de gravadas");
        return false;
    }
}

long long countSourceRows(db::Connection& source, const std::string& table) { return countRows(source, table); }

OpenedSource openSourceTable(db::Query& source, const std::string& table, bool readWhole, std::size_t streamAbove,
                             std::optional<long long> estimate, const std::string& selectList, bool bulky) {
    const std::string select = "select " + selectList + " from " + db::quoteIdentifier(table);
    const auto big = static_cast<long long>(streamAbove);
    if (!readWhole && ((estimate && *estimate > big) || bulky)) {
        source.open(select + " limit 0");
        // The count goes on the query's link, which the stream leaves idle, while the copy reads.
        return OpenedSource{RowTotal(source.connection(), table), true, estimate.value_or(0)};
    }
    if (!readWhole) {
        const long long rows = countRows(source.connection(), table);
        if (rows > big) {
            source.open(select + " limit 0");
            return OpenedSource{RowTotal(rows), true, rows};
        }
    }
    source.open(select);
    const long long rows = source.recordCount();
    return OpenedSource{RowTotal(rows), false, rows};
}

}  // namespace conversion
