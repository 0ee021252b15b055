#include "db/RowStream.h"

#include <mysql.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>

#include "db/ClientFailure.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/JoiningThread.h"
#include "db/LinkActivity.h"
#include "db/LinkSetup.h"
#include "values/Text.h"

namespace db {

namespace {

// A table's first read batch: the rows of a statement or two.
constexpr std::size_t kFirstBatchRows = 512;

}  // namespace

struct RowStream::Impl {
    LinkSettings settings;  // the source connection's
    Limits limits;

    LinkHandle link;
    std::shared_ptr<LinkActivity> activity = std::make_shared<LinkActivity>("RowStream");
    std::vector<std::string> names;
    std::vector<FieldOrigin> origins;
    JoiningThread reader;
    // Where the reader's new batches come from (RowStream::setBatchMaker); none: plain allocations.
    std::function<std::unique_ptr<RowBatch>()> makeBatch;

    std::mutex mutex;
    std::condition_variable changed;
    std::deque<std::unique_ptr<RowBatch>> ready;  // read, waiting for the consumer
    std::size_t readyBytes = 0;                    // theirs
    std::vector<std::unique_ptr<RowBatch>> spare;  // handed back, for reuse
    bool ended = true;     // the reader has queued its last row, or failed
    bool stopping = false;
    bool linkLost = false;
    bool sessionKept = false;  // a lost link is not made again (keepSession)
    std::optional<ServerFailure> failure;  // why the read ended early
    bool readerFailed = false;  // the reader threw: the link is cut, the failure with it
    std::exception_ptr thrown;  // what it threw, once the consumer has joined it
    std::string statement;                 // the select being read
    std::atomic<std::uint64_t> rows{0};

    void connectLink() {
        LinkHandle made = openLink(settings);  // the same session as the source connection's: the bytes it reads
        const std::string wait = "set session net_write_timeout = " + std::to_string(limits.serverWaitSeconds);
        if (mysql_real_query(made.get(), wait.data(), wait.size()) != 0) raiseFailure(made.get(), wait, settings.side);
        link = std::move(made);
        activity->attach(link.get(), settings.group);
        linkLost = false;
    }

    std::unique_ptr<RowBatch> takeSpare(std::size_t fieldCount) {
        std::unique_ptr<RowBatch> batch;
        {
            std::lock_guard lock(mutex);
            if (!spare.empty()) {
                batch = std::move(spare.back());
                spare.pop_back();
            }
        }
        if (!batch) batch = makeBatch ? makeBatch() : std::make_unique<RowBatch>();
        batch->clear(fieldCount);
        return batch;
    }

    // Waits for room ahead of the consumer; false when the read is being stopped.
    bool hand(std::unique_ptr<RowBatch> batch) {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] {
            return stopping || limits.batchesAhead == 0 || ready.empty() ||
                   (ready.size() < limits.batchesAhead && readyBytes + batch->byteCount() <= limits.bytesAhead);
        });
        if (stopping) return false;
        readyBytes += batch->byteCount();
        ready.push_back(std::move(batch));
        changed.notify_all();
        return true;
    }

    // The next row: from what the link has brought, or waiting for the server.
    MYSQL_ROW fetch(MYSQL_RES* result) {
        const LinkWait waiting(activity);
        return mysql_fetch_row(result);
    }

    void letGo() {
        activity->detach();
        link.reset();
    }

    // On the reader's thread, which owns the result until the rows end.
    void read(ResultSet result) {
        try {
            readRows(result);
        } catch (...) {
            // A failure of the reader's own (no room for a batch): the rest of the rows are still
            // on the link, so it is cut before the result goes (freeing it would read the rest of
            // the table) and logged in again next time. The consumer has the failure from the
            // joined reader.
            cutLink();
            result = ResultSet();
            {
                std::lock_guard lock(mutex);
                linkLost = true;
                readerFailed = true;
                ended = true;
            }
            changed.notify_all();
            throw;
        }
    }

    void readRows(ResultSet& result) {
        const std::size_t fieldCount = mysql_num_fields(result.get());
        std::unique_ptr<RowBatch> batch = takeSpare(fieldCount);
        // The first rows reach the consumer soon, so that its writes start early: the first batch
        // is small, and each next one twice the last up to the limit.
        std::size_t batchRows = std::min(limits.rowsPerBatch, kFirstBatchRows);
        bool handedAll = true;
        while (MYSQL_ROW row = fetch(result.get())) {
            batch->appendRow(row, mysql_fetch_lengths(result.get()));
            rows.fetch_add(1, std::memory_order_relaxed);
            if (batch->rowCount() >= batchRows || batch->byteCount() >= limits.bytesPerBatch) {
                if (!hand(std::move(batch))) {
                    handedAll = false;
                    break;
                }
                batch = takeSpare(fieldCount);
                batchRows = std::min(limits.rowsPerBatch, batchRows * 2);
            }
        }
        const unsigned errorNumber = mysql_errno(link.get());
        ServerFailure error = lastFailure(link.get(), statement);
        error.side = settings.side;
        result = ResultSet();  // at the end of the rows there is nothing left to drain
        if (handedAll && errorNumber == 0 && batch->rowCount() > 0) hand(std::move(batch));
        {
            std::lock_guard lock(mutex);
            if (errorNumber != 0) {
                linkLost = true;
                if (error.text.empty()) error.text = "Lost connection to server during query";
                if (!stopping) failure = std::move(error);
            }
            ended = true;
        }
        changed.notify_all();
    }

    // A reader inside a network read, or a result with rows left, would otherwise wait for or
    // drain the rest of the table: the link is cancelled instead, and logged in again next time.
    // Its close resets the connection, so the server stops sending at once.
    void cutLink() {
        if (!activity->shutDown()) mariadb_cancel(link.get());
    }

    // On the consumer's thread, once the reader has failed on its own: its failure, thrown here.
    [[noreturn]] void raiseReaderFailure() {
        if (std::exception_ptr failure = reader.finish()) thrown = failure;
        // never without one: the reader only fails so by throwing; a word all the same, not an end of rows
        if (!thrown) thrown = std::make_exception_ptr(Error("Erro SQL: a leitura das linhas falhou"));
        std::rethrow_exception(thrown);
    }

    // A batch grown by large rows is let go rather than kept: spares hold ordinary batches only.
    // Called with the mutex held.
    void keepSpare(std::unique_ptr<RowBatch> batch) {
        if (batch && spare.size() < limits.batchesAhead + 2 && batch->capacityBytes() <= 2 * limits.bytesPerBatch)
            spare.push_back(std::move(batch));
    }

    void stop() {
        if (!reader.running()) return;
        bool cut = false;
        {
            std::lock_guard lock(mutex);
            stopping = true;
            cut = !ended;
        }
        changed.notify_all();
        if (cut) cutLink();
        // The rows are no longer wanted; a failure of the reader's own is kept for a next() all the same.
        if (std::exception_ptr failure = reader.finish()) thrown = failure;
        std::lock_guard lock(mutex);
        if (cut) linkLost = true;
        while (!ready.empty()) {
            keepSpare(std::move(ready.front()));
            ready.pop_front();
        }
        readyBytes = 0;
    }
};

RowStream::RowStream(const Connection& source) : RowStream(source, Limits{}) {}

RowStream::RowStream(const Connection& source, Limits limits) : RowStream(source.linkSettings(), limits) {}

RowStream::RowStream(LinkSettings settings, Limits limits) : impl_(std::make_unique<Impl>()) {
    impl_->settings = std::move(settings);
    impl_->limits = limits;
}

RowStream::~RowStream() {
    impl_->stop();
    impl_->activity->detach();
}

void RowStream::connect() {
    Impl& d = *impl_;
    d.stop();
    if (d.linkLost) d.letGo();
    if (!d.link && d.sessionKept)
        raiseFailure(
            ServerFailure{"Lost connection to server during query", kLostDuringQuery, "HY000", {}, d.settings.side},
            d.settings.side);
    if (!d.link) d.connectLink();
}

void RowStream::keepSession() { impl_->sessionKept = true; }

void RowStream::execute(std::string_view sql) {
    Impl& d = *impl_;
    connect();
    const LinkWait waiting(d.activity);
    MYSQL* link = d.link.get();
    if (mysql_real_query(link, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
        ServerFailure failure = lastFailure(link, sql);
        if (meansLinkLost(failure.number)) d.linkLost = true;
        raiseFailure(std::move(failure), d.settings.side);
    }
    // A statement of the session has no rows; any it had would hold the link.
    if (MYSQL_RES* rows = mysql_store_result(link)) mysql_free_result(rows);
}

void RowStream::open(std::string_view sql) {
    Impl& d = *impl_;
    connect();
    d.names.clear();
    d.origins.clear();
    d.failure.reset();
    d.readerFailed = false;
    d.thrown = nullptr;
    d.statement.assign(sql);
    d.rows = 0;
    d.stopping = false;

    MYSQL* link = d.link.get();
    const LinkWait waiting(d.activity);
    auto fail = [&] {
        ServerFailure failure = lastFailure(link, sql);
        if (meansLinkLost(failure.number)) d.linkLost = true;  // log in again next time
        raiseFailure(std::move(failure), d.settings.side);
    };
    if (mysql_real_query(link, sql.data(), static_cast<unsigned long>(sql.size())) != 0) fail();
    ResultSet result(mysql_use_result(link));
    if (!result) {
        if (mysql_errno(link) != 0) fail();
        d.ended = true;  // a statement without rows
        return;
    }
    const unsigned int count = mysql_num_fields(result.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(result.get());
    for (unsigned int i = 0; i < count; ++i) {
        const MYSQL_FIELD& field = fields[i];
        d.names.emplace_back(field.name, field.name_length);
        FieldOrigin& origin = d.origins.emplace_back();
        const std::string database(field.db, field.db_length);
        // As a query reads them: SHOW results and computed columns are plain text.
        if (field.org_table_length == 0 || values::equalsIgnoringCase(database, "information_schema")) continue;
        origin.database = database;
        origin.table.assign(field.org_table, field.org_table_length);
        origin.column.assign(field.org_name, field.org_name_length);
    }
    d.ended = false;
    d.reader.start([&d, result = std::move(result)]() mutable { d.read(std::move(result)); });
}

const std::vector<std::string>& RowStream::fieldNames() const { return impl_->names; }

const std::vector<FieldOrigin>& RowStream::fieldOrigins() const { return impl_->origins; }

std::unique_ptr<RowBatch> RowStream::next() {
    Impl& d = *impl_;
    std::unique_lock lock(d.mutex);
    d.changed.wait(lock, [&] { return !d.ready.empty() || d.ended; });
    if (!d.ready.empty()) {
        std::unique_ptr<RowBatch> batch = std::move(d.ready.front());
        d.ready.pop_front();
        d.readyBytes -= batch->byteCount();
        d.changed.notify_all();
        return batch;
    }
    // the read ends early only when it fails: its link lost, or the server cutting the select
    if (d.readerFailed) {
        lock.unlock();
        d.raiseReaderFailure();
    }
    if (d.failure) {
        raiseIfSilenced(*d.failure, d.activity.get());
        raiseFailure(*d.failure);
    }
    return nullptr;
}

void RowStream::setBatchMaker(std::function<std::unique_ptr<RowBatch>()> maker) { impl_->makeBatch = std::move(maker); }

void RowStream::recycle(std::unique_ptr<RowBatch> batch) {
    Impl& d = *impl_;
    std::lock_guard lock(d.mutex);
    d.keepSpare(std::move(batch));
}

bool RowStream::waitForBatch(std::chrono::milliseconds limit) {
    Impl& d = *impl_;
    std::unique_lock lock(d.mutex);
    return d.changed.wait_for(lock, limit, [&] { return !d.ready.empty() || d.ended; });
}

bool RowStream::waitForEnd(std::chrono::milliseconds limit) {
    Impl& d = *impl_;
    std::unique_lock lock(d.mutex);
    return d.changed.wait_for(lock, limit, [&] { return d.ended; });
}

std::uint64_t RowStream::rowsRead() const { return impl_->rows.load(std::memory_order_relaxed); }

const std::shared_ptr<LinkActivity>& RowStream::activity() const { return impl_->activity; }

unsigned long long RowStream::connectionId() const {
    return impl_->link ? mysql_thread_id(impl_->link.get()) : 0;
}

void RowStream::close() { impl_->stop(); }

}  // namespace db
