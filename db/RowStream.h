#pragma once
// A select's rows streamed from the server: read on a thread of their own over a link of their own
// (mysql_use_result), in batches, a bounded number of batches ahead of the consumer. Memory stays
// within a few batches whatever the row count and the rows' sizes, and the consumer's work on one
// batch overlaps the reading of the next ones.
//
// While the consumer is slow the server waits to send; the link asks the server to wait long
// (net_write_timeout) rather than drop it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/FieldKind.h"
#include "db/LinkSettings.h"
#include "db/RowBatch.h"

namespace db {

class Connection;
class LinkActivity;

class RowStream {
public:
    struct Limits {
        std::size_t rowsPerBatch = 8191;
        std::size_t bytesPerBatch = std::size_t{4} << 20;  // a batch closes once past this
        std::size_t batchesAhead = 3;  // read batches waiting for the consumer; 0: no bound
        // Their bytes: a batch waits while those ahead of it would pass this together, so rows
        // of photos are not read far ahead (one batch may always wait, however large).
        std::size_t bytesAhead = std::size_t{16} << 20;
        unsigned serverWaitSeconds = 86400;  // net_write_timeout of the stream's session
    };

    // The link is made from `source`'s settings (db/LinkSettings.h: server, login, database, TLS,
    // connect timeout) the way every link is (db/LinkSetup.h); it is opened by the first open and
    // kept for the next ones.
    explicit RowStream(const Connection& source);
    RowStream(const Connection& source, Limits limits);
    RowStream(LinkSettings settings, Limits limits);
    ~RowStream();  // stops a read still going
    RowStream(const RowStream&) = delete;
    RowStream& operator=(const RowStream&) = delete;

    // Logs the stream's link in, if it is not (open does it too); closes a read still going first.
    void connect();
    // Runs a statement of the link's session that returns no rows (its transaction's), logging in
    // first; closes a read still going first. A refusal throws as open does.
    void execute(std::string_view sql);
    // From now on the link's session matters (it holds a transaction of the run's): a link cut or
    // lost is not logged in again, and what would log it in throws db::BrokenConnection instead.
    void keepSession();
    // Sends the select and starts reading its rows. A failure to log in or a refused select throws
    // before any row is read: db::BrokenConnection "Erro SQL: <text>" when the link is lost (a
    // server that never answers the login within the connect timeout too), db::SqlError with the
    // server's number, SQLSTATE and the select when it is refused. Closes a read still going first.
    void open(std::string_view sql);
    // The result's columns: names, and where each comes from (for resolveFieldKinds).
    const std::vector<std::string>& fieldNames() const;
    const std::vector<FieldOrigin>& fieldOrigins() const;

    // The next batch in row order, waiting for it; nullptr once every row has been handed out. A
    // failure while reading throws here, of its kind (db::BrokenConnection for a lost link), with
    // the select.
    std::unique_ptr<RowBatch> next();
    // Hands a used batch back, so the reader reuses its memory.
    void recycle(std::unique_ptr<RowBatch> batch);
    // Where the reader takes a new batch from when no used one is back (by default a plain
    // allocation); set before open. Whatever the reader's own work throws (no memory for a batch)
    // ends the read: next() throws it on the consumer's thread, and the next open logs in again.
    void setBatchMaker(std::function<std::unique_ptr<RowBatch>()> maker);

    // Waits at most `limit`: true when next() would not wait (a batch is ready, or the read ended).
    bool waitForBatch(std::chrono::milliseconds limit);
    // Waits at most `limit`: true when the reader has read every row (or failed). With no bound
    // on batches ahead this reads a whole table before anything is written to it.
    bool waitForEnd(std::chrono::milliseconds limit);
    std::uint64_t rowsRead() const;  // by the reader so far
    // The server's id for the stream's link (0 before the first open), for watching its statements.
    unsigned long long connectionId() const;
    // What a watcher sees of the stream's link (db/LinkActivity.h).
    const std::shared_ptr<LinkActivity>& activity() const;

    // Stops the read; rows not handed out are dropped. The link stays for the next open unless
    // the read had to be cut short.
    void close();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace db
