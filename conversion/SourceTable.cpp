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

// How to log in as `source` does, taken on its owner's thread for a link made on another.
// The count on a link of its own, made and ended on the counting thread: the source's link stays
// with the copy.
// A server that will not take one more link for the account (max_user_connections, or
// max_connections reached) leaves the table uncounted: the copy goes on without the count.
std::optional<long long> countOnOwnLink(const db::LinkSettings& settings, const std::string& table) {
    db::Connection link("RowTotal");
    link.setLinkSettings(settings);
    try {
        link.connect();
    } catch (const db::SqlError& refused) {
        if (db::refusesAnotherLink(refused.number())) return std::nullopt;
        throw;
    }
    return countRows(link, table);
}

}  // namespace

std::optional<long long> RowTotal::ifKnown() {
    if (!known_ && counting_.valid() && counting_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        known_ = counting_.get();
    return known_;
}

long long RowTotal::wait(long long read, const StopRequest* stop) {
    if (!known_ && counting_.valid()) {
        while (counting_.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) stopIfRequested(stop);
        known_ = counting_.get();
    }
    return known_.value_or(read);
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
        // The count goes on a link of its own while the copy reads.
        return OpenedSource{
            RowTotal(std::async(std::launch::async, [settings = source.connection().linkSettings(),
                                                     table] { return countOnOwnLink(settings, table); })),
            true, estimate.value_or(0)};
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
