#pragma once
// Opening a source table for its copy: its rows held whole by the source query, or only its
// columns there, for a stream to bring the rows. A table the source's statistics call big is
// streamed at once; its exact row count, which the row counter shows, is taken meanwhile on a link
// of the count's own, logged in as the source's. Other tables are counted first, then opened.

#include <atomic>
#include <cstddef>
#include <future>
#include <map>
#include <optional>
#include <string>

#include "db/Connection.h"
#include "conversion/RunObserver.h"
#include "conversion/StopRequest.h"
#include "db/Query.h"
#include "db/RowStream.h"

namespace conversion {

// The row count of a source table: known, or still being counted.
class RowTotal {
public:
    explicit RowTotal(long long known) : known_(known) {}
    explicit RowTotal(std::future<std::optional<long long>> counting) : counting_(std::move(counting)) {}

    // The count if it is in, without waiting.
    std::optional<long long> ifKnown();
    // The count, waiting for it; a failed count throws here. A count the server refused a link for
    // is `read`, the rows the copy read; a stop ends the wait (RunStopped), the count's link being
    // shut down meanwhile by its server's monitor.
    long long wait(long long read = 0, const StopRequest* stop = nullptr);

private:
    std::optional<long long> known_;
    std::future<std::optional<long long>> counting_;  // nullopt: the server refused the count a link
};

struct OpenedSource {
    RowTotal total;
    bool streamed = false;  // the query holds only the columns; the rows are to be streamed
    long long expected = 0;  // the rows the copy can expect: the count, or the statistics' estimate
};

struct SourceEstimate {
    long long rows = 0;
    long long bytes = 0;  // the table's data (data_length)
};

// The source database's row and byte estimates by table, asked once per run (exact for MyISAM, an
// estimate for InnoDB; views have none). A server that will not tell gives none; a lost link leaves.
std::map<std::string, SourceEstimate> estimatedRows(db::Connection& source);

// The exact row count of a source table.
long long countSourceRows(db::Connection& source, const std::string& table);

// Logs the stream's link in for a table to be streamed. A server that refuses the account one more
// link (max_user_connections, or max_connections reached) leaves the table to be read whole on the
// source's own link instead: false, said once in the log; `refused` remembers it for the run.
bool streamLinkIn(db::RowStream& stream, RunObserver& observer, std::atomic<bool>& refused);

// Opens `table`'s rows on the source query, the table judged found by its plan. readWhole: its rows
// are held whole whatever its size (a table copied into itself). A table of more than streamAbove
// rows is streamed, one of fewer read whole; bulky: the statistics put its data above what is held
// whole (a few rows of photos), so it is streamed whatever its rows. Failures leave.
// selectList: what the select reads ("*", or more after it).
OpenedSource openSourceTable(db::Query& source, const std::string& table, bool readWhole, std::size_t streamAbove,
                             std::optional<long long> estimate, const std::string& selectList = "*",
                             bool bulky = false);

}  // namespace conversion
