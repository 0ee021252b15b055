#pragma once
// Opening a source table for its copy: its rows held whole by the source query, or only its
// columns there, for a stream to bring the rows. A table the source's statistics call big is
// streamed at once; its exact row count, which the row counter shows, is taken meanwhile on the
// source query's own link, which the stream leaves idle (so the count is read in the run's
// snapshot too). Other tables are counted first, then opened.

#include <atomic>
#include <cstddef>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "db/Connection.h"
#include "db/LinkLoan.h"
#include "conversion/RunObserver.h"
#include "conversion/StopRequest.h"
#include "db/Query.h"
#include "db/RowStream.h"

namespace conversion {

// The row count of a source table: known, or still being counted on a link lent to the count.
class RowTotal {
public:
    explicit RowTotal(long long known);
    // Counts `table` on `link`, which is the count's until the count is in.
    RowTotal(db::Connection& link, std::string table);
    // A count still going when nobody waits for it any more (the table failed) is interrupted as a
    // stop interrupts it: by the link's server monitor, else by shutting the link's socket down.
    ~RowTotal();
    RowTotal(RowTotal&&) noexcept;
    RowTotal& operator=(RowTotal&&) = delete;

    // The count if it is in, without waiting.
    std::optional<long long> ifKnown();
    // The count, waiting for it; a failed count throws here. A stop ends the wait (RunStopped), the
    // count being interrupted meanwhile by its server's monitor.
    long long wait(const StopRequest* stop = nullptr);

private:
    struct Counting;
    void takeCount();

    std::optional<long long> known_;
    std::unique_ptr<Counting> counting_;  // while the count is not in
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

// Logs a lane's stream link in, as the run starts (to be in its snapshot). A server that refuses the
// account one more link (max_user_connections, or max_connections reached) leaves the big tables
// to be read whole on the lane's source link instead: false, said once in the log; `refused`
// remembers it for the run.
bool streamLinkIn(db::RowStream& stream, RunObserver& observer, std::atomic<bool>& refused);

// Opens `table`'s rows on the source query, the table judged found by its plan. readWhole: its rows
// are held whole whatever its size (a table copied into itself, or a run whose source refused the
// stream its link). A table of more than streamAbove
// rows is streamed, one of fewer read whole; bulky: the statistics put its data above what is held
// whole (a few rows of photos), so it is streamed whatever its rows. Failures leave.
// selectList: what the select reads ("*", or more after it).
OpenedSource openSourceTable(db::Query& source, const std::string& table, bool readWhole, std::size_t streamAbove,
                             std::optional<long long> estimate, const std::string& selectList = "*",
                             bool bulky = false);

}  // namespace conversion
