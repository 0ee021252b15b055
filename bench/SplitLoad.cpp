/*
 * Loads one source table into one destination table over several links at once, split by ranges of
 * its first column. loadTable opens a transaction or XA branch on each destination link, then runs
 * one worker per link. Each worker's loadShare takes key ranges from the shared Chunks until none
 * are left. For each range, a reader thread streams batches through a BatchQueue into that link's
 * BatchInsert. After every worker has joined, the first recorded failure is rethrown. Otherwise
 * the branches are prepared and committed around the conversor_xa mark, or each link commits, and
 * a shadow table is swapped in or copied. recoverLeftovers ends what an earlier run left: it
 * commits or rolls back prepared branches by their marks and drops the shadow table.
 */
#include "bench/SplitLoad.h"

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// Elapsed wall time in seconds as a double, measured on the steady clock so clock changes cannot
// skew the figures.
double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

const char* kPrefix = "conversor-";

// The XA id as gtrid and branch qualifier, both quoted, for XA START, END, PREPARE and COMMIT; for
// example gtrid conversor-7 and branch 2 give 'conversor-7','2'.
std::string xid(const std::string& gtrid, int branch) { return "'" + gtrid + "','" + std::to_string(branch) + "'"; }

// Batches from a link's reader to its writer, at most two waiting.
class BatchQueue {
public:
    void push(TextBatch batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        // A failed queue never blocks, so a reader whose writer has stopped cannot hang here and
        // can still be joined.
        room_.wait(lock, [&] { return batches_.size() < 2 || failed_; });
        batches_.push_back(std::move(batch));
        ready_.notify_one();
    }
    // False once the reader is done and nothing waits.
    bool pop(TextBatch& batch) {
        std::unique_lock<std::mutex> lock(mutex_);
        ready_.wait(lock, [&] { return !batches_.empty() || done_ || failed_; });
        // Once failed, the writer stops even with batches waiting; once done, it still drains what
        // is queued before returning false.
        if (batches_.empty() || failed_) return false;
        batch = std::move(batches_.front());
        batches_.pop_front();
        // Frees a slot, so a reader waiting in push may go on.
        room_.notify_one();
        return true;
    }
    void finish() {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the reader calls this, after its last push, so the writer sees done_ only when no
        // more batches can come.
        done_ = true;
        ready_.notify_all();
    }
    void fail() {
        std::lock_guard<std::mutex> lock(mutex_);
        failed_ = true;
        ready_.notify_all();
        // Both condition variables are woken, because either side may be the one blocked.
        room_.notify_all();
    }

private:
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<TextBatch> batches_;
    bool done_ = false;
    bool failed_ = false;
};

// Key ranges handed out to the links, one at a time.
class Chunks {
public:
    Chunks(long first, long last, long size) : next_(first), last_(last), size_(size) {}
    bool take(long& first, long& last) {
        std::lock_guard<std::mutex> lock(mutex_);
        // A range whose lastKey is below firstKey (the plan's defaults, 1 and 0) yields no chunk
        // at all.
        if (next_ > last_) return false;
        first = next_;
        // The last chunk is cut at last_; for example first 1, last 500000 and size 200000 give
        // 1-200000, 200001-400000 and 400001-500000.
        last = std::min(last_, next_ + size_ - 1);
        next_ = last + 1;
        return true;
    }

private:
    std::mutex mutex_;
    long next_, last_, size_;
};

// One link's whole share: its chunks read from the source on a link of its own and written, on its
// destination link, by the reader and writer side by side.
void loadShare(const SplitServer& source, st_mysql* destination, const LoadPlan& plan, const std::string& into,
               Chunks& chunks, std::atomic<long>& inserted) {
    // Half of the key span, not of counted rows, compared below with the rows all links inserted
    // together; keys 1 to 1000000 give 500000.
    const long half = (plan.lastKey - plan.firstKey + 1) / 2;
    // One source link per share, reused for every chunk this worker takes.
    Link reading = openLink(source.host, source.port, source.database);
    BatchInsert insert(destination, into, plan.columns);
    std::string columns;
    // Backquoted column list; columns id and nome give `id`, `nome`.
    for (const std::string& column : plan.columns) columns += (columns.empty() ? "`" : ", `") + column + "`";
    long first = 0, last = 0;
    while (chunks.take(first, last)) {
        // A fresh queue per chunk, so a finished or failed state never carries into the next
        // range.
        BatchQueue queue;
        std::exception_ptr readFailure;
        std::thread reader([&] {
            try {
                // The range is taken on the plan's first column, both ends inclusive, matching the
                // inclusive chunks Chunks hands out.
                readBatches(reading.get(),
                            "select " + columns + " from `" + plan.table + "` where `" + plan.columns.front() +
                                "` between " + std::to_string(first) + " and " + std::to_string(last),
                            plan.batchRows, [&](TextBatch& batch) { queue.push(std::move(batch)); });
                queue.finish();
            } catch (...) {
                // Stored before fail() wakes the writer, and read only after join, so no lock is
                // needed.
                readFailure = std::current_exception();
                queue.fail();
            }
        });
        try {
            TextBatch batch;
            while (queue.pop(batch)) {
                insert.insert(batch);
                // The fault test's kill, once half the rows are in (every link with its share unsent).
                if ((inserted += static_cast<long>(batch.rows)) >= half && plan.dieAt == "loading") raise(SIGKILL);
            }
        } catch (...) {
            // The queue is failed before joining, so a reader blocked in push returns instead of
            // waiting for room forever; joining first keeps the std::thread from being destroyed
            // while joinable, which would call std::terminate.
            queue.fail();
            reader.join();
            throw;
        }
        reader.join();
        // A read failure ends the share only after the batches read before it were inserted.
        if (readFailure) std::rethrow_exception(readFailure);
    }
}

}  // namespace

// pontos becomes pontos__carga.
std::string shadowName(const std::string& table) { return table + "__carga"; }

// Each row marks a run whose prepared branches are to be committed; its count of branches is
// stored beside the global id.
void createMarkTable(st_mysql* destination) {
    run(destination,
        "create table if not exists conversor_xa (gtrid varchar(64) primary key, branches int not null) engine=InnoDB");
}

std::vector<std::pair<std::string, std::string>> preparedBranches(st_mysql* destination) {
    std::vector<std::pair<std::string, std::string>> branches;
    // XA RECOVER gives formatID, gtrid_length, bqual_length and data, where data holds the gtrid
    // followed directly by the bqual; the lengths split it.
    for (const auto& row : query(destination, "xa recover")) {
        const std::string data = row.at(3).value_or("");
        const std::size_t gtridLength = std::stoul(row.at(1).value_or("0"));
        const std::size_t bqualLength = std::stoul(row.at(2).value_or("0"));
        const std::string gtrid = data.substr(0, gtridLength);
        // Only ours: another program's prepared work is its own to end.
        if (gtrid.rfind(kPrefix, 0) != 0) continue;
        branches.emplace_back(gtrid, data.substr(gtridLength, bqualLength));
    }
    return branches;
}

Recovery recoverLeftovers(st_mysql* destination, const std::string& table) {
    Recovery recovery;
    createMarkTable(destination);
    for (const auto& [gtrid, bqual] : preparedBranches(destination)) {
        // The ids are ours ("conversor-" and digits), so they go into the statement as they are.
        const bool decided =
            scalar(destination, "select count(*) from conversor_xa where gtrid = '" + gtrid + "'") != "0";
        try {
            // A visible mark means branch 0 had committed, so the run's decision was commit; no
            // mark means the run died before that point.
            run(destination, std::string(decided ? "xa commit '" : "xa rollback '") + gtrid + "','" + bqual + "'");
            ++(decided ? recovery.committed : recovery.rolledBack);
        } catch (const std::runtime_error& error) {
            // XAER_NOTA: the branch is still its session's, whose run is alive and ends it itself.
            if (std::string(error.what()).find("(1397)") == std::string::npos) throw;
            ++recovery.ofLiveRuns;
        }
    }
    // Marks are cleared only when no run still holds a branch, since a live run's mark must
    // survive to decide its branches if that run dies later.
    if (recovery.ofLiveRuns == 0) run(destination, "delete from conversor_xa");
    const std::string shadow = shadowName(table);
    // Reports whether the shadow existed before the drop that follows.
    recovery.droppedShadow =
        scalar(destination,
               "select count(*) from information_schema.tables where table_schema = database() and "
               "table_name = '" +
                   shadow + "'") != "0";
    run(destination, "drop table if exists `" + shadow + "`");
    return recovery;
}

LoadFigures loadTable(const SplitServer& source, const SplitServer& destination, const LoadPlan& plan) {
    const auto start = Clock::now();
    LoadFigures figures;
    const bool xa = plan.method == "xa";
    // Staging loads into the shadow table as well; only its final step differs.
    const bool shadow = plan.method == "shadow" || plan.method == "staging";
    const std::string into = shadow ? shadowName(plan.table) : plan.table;
    std::vector<Link> links;
    for (int k = 0; k < plan.links; ++k) {
        links.push_back(openLink(destination.host, destination.port, destination.database));
        // Set on every link, since session settings do not reach other links.
        run(links.back().get(), "set session foreign_key_checks = 0");
        if (plan.method == "plain-bulk") run(links.back().get(), "set session unique_checks = 0");
    }
    // Created before any transaction or XA branch starts, since DDL would commit implicitly inside
    // one.
    if (shadow) run(links[0].get(), "create table `" + into + "` like `" + plan.table + "`");
    // Link k opens branch k, so the branch number below is the link's index.
    for (int k = 0; k < plan.links; ++k)
        run(links[static_cast<std::size_t>(k)].get(), xa ? "xa start " + xid(plan.gtrid, k) : "start transaction");

    Chunks chunks(plan.firstKey, plan.lastKey, plan.chunkRows);
    std::atomic<long> inserted{0};
    std::vector<std::thread> workers;
    // One slot per link, so each worker writes its own slot without a lock.
    std::vector<std::exception_ptr> failures(links.size());
    for (std::size_t k = 0; k < links.size(); ++k)
        workers.emplace_back([&, k] {
            try {
                loadShare(source, links[k].get(), plan, into, chunks, inserted);
            } catch (...) {
                failures[k] = std::current_exception();
            }
        });
    for (std::thread& worker : workers) worker.join();
    // Raised only after every worker has joined, so no thread still uses the links, chunks or
    // counter.
    for (const std::exception_ptr& failure : failures)
        if (failure) std::rethrow_exception(failure);
    figures.loadSeconds = since(start);

    if (xa) {
        const auto prepareStart = Clock::now();
        // Branch 0 last: while it is not prepared nothing is decided, and its mark goes with it.
        for (std::size_t k = links.size(); k-- > 0;) {
            const int branch = static_cast<int>(k);
            // The mark is written inside branch 0 before its XA END, so it becomes visible only
            // when branch 0 commits.
            if (branch == 0)
                run(links[0].get(),
                    "insert into conversor_xa values ('" + plan.gtrid + "', " + std::to_string(plan.links) + ")");
            run(links[k].get(), "xa end " + xid(plan.gtrid, branch));
            run(links[k].get(), "xa prepare " + xid(plan.gtrid, branch));
        }
        figures.prepareSeconds = since(prepareStart);
        // Every branch is prepared but the mark is not yet committed, so recovery rolls all of
        // them back.
        if (plan.dieAt == "prepared") raise(SIGKILL);
        Clock::time_point firstCommit;
        for (std::size_t k = 0; k < links.size(); ++k) {
            run(links[k].get(), "xa commit " + xid(plan.gtrid, static_cast<int>(k)));
            if (k == 0) {
                firstCommit = Clock::now();
                // Branch 0 and its mark are committed, so recovery commits the branches still
                // prepared.
                if (plan.dieAt == "first-commit") raise(SIGKILL);
            }
        }
        // From branch 0's commit returning to the last commit returning.
        figures.commitWindowMs = 1000.0 * since(firstCommit);
        // Removed only after every branch committed, so recovery never finds the mark missing
        // while a branch is still prepared.
        run(links[0].get(), "delete from conversor_xa where gtrid = '" + plan.gtrid + "'");
    } else {
        // Each link commits on its own here, so the table is atomic only with one link, or behind
        // the shadow and staging steps below.
        for (Link& link : links) run(link.get(), "commit");
    }

    if (shadow) {
        const auto finalStart = Clock::now();
        st_mysql* link = links[0].get();
        if (plan.method == "shadow") {
            const std::string old = plan.table + "__antiga";
            // Both renames in one RENAME TABLE, so no query sees the table missing between them.
            run(link, "rename table `" + plan.table + "` to `" + old + "`, `" + into + "` to `" + plan.table + "`");
            run(link, "drop table `" + old + "`");
        } else {
            // The whole copy is one transaction on one link, so the server makes the rows appear
            // together.
            run(link, "start transaction");
            run(link, "insert into `" + plan.table + "` select * from `" + into + "`");
            run(link, "commit");
            run(link, "drop table `" + into + "`");
        }
        figures.finalSeconds = since(finalStart);
    }
    figures.seconds = since(start);
    return figures;
}

}  // namespace bench
