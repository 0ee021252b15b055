#include "conversion/SourceTable.h"

#include <chrono>

#include "db/Error.h"
#include "db/Identifier.h"
#include "db/RowCount.h"

namespace conversion {

namespace {

long long countRows(db::Connection& connection, const std::string& table) {
    return db::countRows(connection, table).value_or(0);
}

// How long an abandoned count is left to its server monitor's interruption before its link's
// socket is shut down: a stop's own grace.
constexpr std::chrono::milliseconds kInterruptGrace{2000};

}  // namespace

RowTotal::RowTotal(db::Connection& link, std::string table)
    : link_(link.activity()), loan_(std::make_unique<db::LinkLoan>(std::vector<db::Connection*>{&link})) {
    counting_ = std::async(std::launch::async, [&link, loan = loan_.get(), table = std::move(table)] {
        const auto hold = loan->borrow();
        return countRows(link, table);
    });
}

RowTotal::~RowTotal() {
    if (!counting_.valid()) return;
    if (counting_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
        const bool watched = link_->askInterrupt();
        if (!watched || counting_.wait_for(kInterruptGrace) != std::future_status::ready) link_->shutDown();
    }
    try {
        counting_.get();
    } catch (...) {
        // interrupted, or the link lost: nobody waits for this count
    }
    link_->takeBackInterrupt();
}

void RowTotal::takeCount() {
    try {
        known_ = counting_.get();
    } catch (...) {
        loan_.reset();
        throw;
    }
    loan_.reset();  // the link is its owner's again
}

std::optional<long long> RowTotal::ifKnown() {
    if (!known_ && counting_.valid() && counting_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        takeCount();
    return known_;
}

long long RowTotal::wait(const StopRequest* stop) {
    if (!known_ && counting_.valid()) {
        while (counting_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) stopIfRequested(stop);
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
        const unsigned number = failure.number();
        if (number != 1040 && number != 1203 && number != 1226) throw;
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
