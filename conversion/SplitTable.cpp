#include "conversion/SplitTable.h"

#include <algorithm>
#include <map>
#include <set>

#include "db/Error.h"
#include "db/Identifier.h"
#include "values/Text.h"

namespace conversion {

namespace {

bool isIntegerType(const std::string& dataType) {
    static const std::set<std::string> integers = {"tinyint", "smallint", "mediumint", "int", "integer", "bigint"};
    return integers.count(values::lowercase(dataType)) > 0;
}

std::string literal(db::Connection& link, const std::string& text) { return "'" + link.escape(text) + "'"; }

// A table's key columns with their data types: its primary key's, or (unique) every unique key's
// as (index, column, data type).
std::vector<std::vector<std::optional<std::string>>> keyColumns(db::Connection& link, const std::string& table,
                                                               bool unique) {
    return link.textRows(
        "select s.index_name, s.column_name, c.data_type from information_schema.statistics s join "
        "information_schema.columns c on c.table_schema = s.table_schema and c.table_name = s.table_name and "
        "c.column_name = s.column_name where s.table_schema = database() and s.table_name = " +
        literal(link, table) + (unique ? " and s.non_unique = 0" : " and s.index_name = 'PRIMARY'"));
}

// The source table's primary key when it is one integer column; nothing otherwise.
std::optional<std::string> integerKey(db::Connection& source, const std::string& table) {
    const auto rows = keyColumns(source, table, false);
    if (rows.size() != 1 || !rows[0][1] || !rows[0][2] || !isIntegerType(*rows[0][2])) return std::nullopt;
    return *rows[0][1];
}

// Whether two branches could insert rows that one of the destination's unique keys calls the same,
// which would make one wait for the other's commit, which waits for every prepare. A key with a
// column the server numbers, or with the split's own key as an integer column, cannot meet itself.
bool uniqueKeysCannotMeet(db::Connection& destination, const TablePlan& plan, const std::string& key) {
    std::map<std::string, bool> safe;
    for (const auto& row : keyColumns(destination, plan.table, true)) {
        if (!row[0] || !row[1] || !row[2]) return false;
        bool& keySafe = safe[*row[0]];
        for (const ColumnPlan& column : plan.columns) {
            if (!values::equalsIgnoringCase(column.name, *row[1])) continue;
            // The plan is only started: which AUTO_INCREMENT columns the source lacks is not known yet.
            const bool numbered = column.serverFill == ServerFill::Idponto;
            const bool splitKey =
                values::equalsIgnoringCase(column.name, key) && column.takesPart() && isIntegerType(*row[2]);
            if (numbered || splitKey) keySafe = true;
        }
    }
    return std::all_of(safe.begin(), safe.end(), [](const auto& each) { return each.second; });
}

std::optional<long long> wholeNumber(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    try {
        std::size_t used = 0;
        const long long value = std::stoll(*text, &used);
        if (used != text->size()) return std::nullopt;
        return value;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::set<std::string> sourceColumns(db::Connection& source, const std::string& table) {
    std::set<std::string> names;
    for (const auto& row : source.textRows(
             "select lower(column_name) from information_schema.columns where table_schema = database() and "
             "table_name = " +
             literal(source, table)))
        if (row[0]) names.insert(*row[0]);
    return names;
}

// The destination's AUTO_INCREMENT column that the server would number (an "idponto", or one the
// source lacks); empty when none.
std::string serverNumbered(const TablePlan& plan, const std::set<std::string>& inSource) {
    for (const ColumnPlan& column : plan.columns)
        if (column.autoIncrement &&
            (column.serverFill == ServerFill::Idponto || inSource.count(values::lowercase(column.name)) == 0))
            return column.name;
    return {};
}

// The number the server would give the table's next row, when it numbers one by one.
std::optional<long long> nextAutoNumber(db::Connection& destination, const std::string& table) {
    const auto step = destination.textRows("select @@auto_increment_increment");
    if (step.empty() || !step[0][0] || *step[0][0] != "1") return std::nullopt;
    const auto next = destination.textRows(
        "select auto_increment from information_schema.tables where table_schema = database() and table_name = " +
        literal(destination, table));
    if (next.empty()) return std::nullopt;
    return wholeNumber(next[0][0]);
}

bool destinationEmpty(db::Connection& destination, const std::string& table) {
    return destination.textRows("select 1 from " + db::quoteIdentifier(table) + " limit 1").empty();
}

// Ranges of equal width over the keys the snapshot holds, at least four per branch so that the
// branches end close together.
std::vector<KeyRange> keyRanges(long long first, long long last, long long rows, long long chunkRows, int branches) {
    const long long wanted = std::max<long long>(4LL * branches, (rows + chunkRows - 1) / std::max(1LL, chunkRows));
    // The span in unsigned arithmetic: last - first may not fit a signed number.
    const unsigned long long span = static_cast<unsigned long long>(last) - static_cast<unsigned long long>(first);
    const unsigned long long width =
        std::max<unsigned long long>(1, span / static_cast<unsigned long long>(wanted) + 1);
    std::vector<KeyRange> ranges;
    unsigned long long at = 0;
    for (;;) {
        const unsigned long long end = span - at < width ? span : at + width - 1;
        ranges.push_back(KeyRange{static_cast<long long>(static_cast<unsigned long long>(first) + at),
                                  static_cast<long long>(static_cast<unsigned long long>(first) + end)});
        if (end == span) break;
        at = end + 1;
    }
    return ranges;
}

// Each range's first number: the rows before it in the source's order (the snapshot's, which every
// branch reads), counted once over the key, after the number the server would give the first row.
void numberRanges(db::Connection& source, const std::string& table, SplitPlan& split, long long base) {
    const std::string key = db::quoteIdentifier(split.key);
    const long long first = split.chunks.front().first;
    const unsigned long long width =
        static_cast<unsigned long long>(split.chunks.front().last) - static_cast<unsigned long long>(first) + 1;
    // In decimals: the distance from the first key may not fit a signed 64-bit number.
    const std::string range =
        "(cast(" + key + " as decimal(20)) - " + std::to_string(first) + ") div " + std::to_string(width);
    std::vector<long long> counts(split.chunks.size(), 0);
    for (const auto& row :
         source.textRows("select " + range + ", count(*) from " + db::quoteIdentifier(table) + " group by 1")) {
        const auto at = wholeNumber(row[0]);
        const auto count = wholeNumber(row[1]);
        if (at && count && *at >= 0 && static_cast<std::size_t>(*at) < counts.size())
            counts[static_cast<std::size_t>(*at)] = *count;
    }
    long long next = base;
    for (std::size_t i = 0; i < split.chunks.size(); ++i) {
        split.chunks[i].firstNumber = next;
        next += counts[i];
    }
}

// A question the account may not be allowed to ask leaves the table whole; a lost link leaves.
template <typename Ask>
bool askOrWhole(Ask&& ask) {
    try {
        return ask();
    } catch (const db::BrokenConnection&) {
        throw;
    } catch (const db::SqlError& refused) {
        if (db::meansLinkLost(refused.number())) throw;
        return false;
    }
}

}  // namespace

namespace {

struct Candidate {
    SplitPlan split;  // its key, branches, rows and numbered column
    std::optional<long long> firstNumber;  // when the run numbers the rows
};

// What a run and its plan both ask of a table before splitting it; nothing is written.
std::optional<Candidate> candidate(db::Connection& source, db::Connection& destination, const TablePlan& plan,
                                   unsigned lanes, long long splitAboveRows, bool whole, SplitSupport& support) {
    if (lanes < 2 || splitAboveRows <= 0 || whole || !plan.transactional || plan.readWhole) return std::nullopt;
    if (!values::equalsIgnoringCase(plan.engine, "InnoDB")) return std::nullopt;
    if (!plan.estimate || plan.estimate->rows < splitAboveRows) return std::nullopt;
    if (!support.branchesOutliveLinks)
        support.branchesOutliveLinks = askOrWhole([&] { return preparedBranchesOutliveLinks(destination); });
    if (!*support.branchesOutliveLinks) return std::nullopt;
    Candidate found;
    SplitPlan& split = found.split;
    // One table's inserts from many links wait on each other inside the server: about half the
    // lanes fill it fastest (measured: 8 lanes, 5 branches), the others copy the other tables.
    split.branches = static_cast<int>(lanes / 2 + 1);
    split.rows = plan.estimate->rows;
    const bool splittable = askOrWhole([&] {
        const auto key = integerKey(source, plan.table);
        if (!key) return false;
        split.key = *key;
        if (!uniqueKeysCannotMeet(destination, plan, split.key)) return false;
        if (!destinationEmpty(destination, plan.table)) return false;
        split.numbered = serverNumbered(plan, sourceColumns(source, plan.table));
        if (!split.numbered.empty()) {
            found.firstNumber = nextAutoNumber(destination, plan.table);
            if (!found.firstNumber) return false;
        }
        return true;
    });
    if (!splittable) return std::nullopt;
    return found;
}

}  // namespace

std::optional<SplitPlan> planSplit(RunContext& run, Lane& lane, const TablePlan& plan, unsigned lanes,
                                   SplitSupport& support) {
    const CopyOptions& options = run.options;
    std::optional<Candidate> found = candidate(lane.source, lane.destination, plan, lanes, options.splitAboveRows,
                                               run.cluster.has_value() || options.oneInsertPerRow, support);
    if (!found) return std::nullopt;
    SplitPlan& split = found->split;
    // The key's ends and the ranges' numbers, in the run's snapshot.
    const bool ranged = askOrWhole([&] {
        const std::string quotedKey = db::quoteIdentifier(split.key);
        const auto ends = lane.source.textRows("select min(" + quotedKey + "), max(" + quotedKey + ") from " +
                                               db::quoteIdentifier(plan.table));
        if (ends.empty()) return false;
        const std::optional<long long> first = wholeNumber(ends[0][0]);
        const std::optional<long long> last = wholeNumber(ends[0][1]);
        if (!first || !last) return false;
        split.chunks = keyRanges(*first, *last, split.rows, options.splitChunkRows, split.branches);
        if (found->firstNumber) numberRanges(lane.source, plan.table, split, *found->firstNumber);
        if (run.snapshot) run.snapshot->tableRead(lane.source);
        return true;
    });
    if (!ranged) return std::nullopt;
    if (!support.markTable)
        support.markTable = askOrWhole([&] {
            ensureMarkTable(lane.destination);
            return true;
        });
    if (!*support.markTable) return std::nullopt;
    split.gtrid = newRunId(runDatabase(lane.destination));
    takeRunLock(lane.destination, split.gtrid);
    return split;
}

std::vector<std::string> splitPlanLines(db::Connection& source, db::Connection& destination,
                                        const std::vector<TablePlan>& plans, unsigned lanes, long long splitAboveRows,
                                        bool cluster) {
    std::vector<std::string> lines;
    SplitSupport support;
    for (const TablePlan& plan : plans) {
        if (plan.outcome != TableOutcome::Copied) continue;
        const std::optional<Candidate> found =
            candidate(source, destination, plan, lanes, splitAboveRows, cluster, support);
        if (!found) continue;
        lines.push_back(plan.table + ": dividida entre " + std::to_string(found->split.branches) +
                        " vias, pela chave " + found->split.key + ", numa só transação XA" +
                        (found->split.numbered.empty() ? "" : "; " + found->split.numbered + " numerado na ordem da origem"));
    }
    return lines;
}

SplitTable::SplitTable(TableJob& job, SplitPlan plan) : job_(job), plan_(std::move(plan)), gtrid_(plan_.gtrid) {}

std::optional<SplitTable::Joined> SplitTable::join() {
    std::lock_guard lock(mutex_);
    if (failed_ || nextChunk_ >= plan_.chunks.size()) return std::nullopt;
    // Failed until its coordinator tells otherwise, once it has joined; written by nobody else
    // until every branch has joined.
    if (joined_ == 0) job_.result.outcome = TableOutcome::Failed;
    return Joined{joined_++, plan_.chunks[nextChunk_++]};
}

std::optional<KeyRange> SplitTable::nextChunk() {
    std::lock_guard lock(mutex_);
    if (failed_ || nextChunk_ >= plan_.chunks.size()) return std::nullopt;
    return plan_.chunks[nextChunk_++];
}

long long SplitTable::rowsDone(long long branchDelta) {
    std::lock_guard lock(mutex_);
    rowsDone_ += branchDelta;
    return rowsDone_;
}

void SplitTable::prepared(const TableResult& share) {
    std::lock_guard lock(mutex_);
    ++prepared_;
    shares_.push_back(share);
    changed_.notify_all();
}

void SplitTable::failed(int branch, bool leftPrepared) {
    std::lock_guard lock(mutex_);
    failed_ = true;
    if (branch != 0) ++over_;
    if (leftPrepared) leftPrepared_.push_back(branch);
    changed_.notify_all();
}

bool SplitTable::othersPrepared(const StopRequest* stop) {
    std::unique_lock lock(mutex_);
    for (;;) {
        // No branch joins once the ranges are all taken, which the coordinator's own end means.
        if (stop && stop->requested()) return false;
        if (!failed_ && prepared_ == joined_ - 1) return true;
        changed_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

void SplitTable::decide(Decision decision) {
    std::lock_guard lock(mutex_);
    decision_ = decision;
    changed_.notify_all();
}

SplitTable::Decision SplitTable::waitForDecision() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return decision_.has_value(); });
    return *decision_;
}

void SplitTable::ended(int branch, bool ok) {
    std::lock_guard lock(mutex_);
    ++over_;
    if (!ok) leftPrepared_.push_back(branch);
    changed_.notify_all();
}

std::vector<int> SplitTable::othersEnded() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return over_ == joined_ - 1; });
    return leftPrepared_;
}

std::vector<int> SplitTable::leftPrepared() {
    std::lock_guard lock(mutex_);
    return leftPrepared_;
}

TableResult SplitTable::sharesWith(const TableResult& coordinator) {
    std::lock_guard lock(mutex_);
    TableResult whole = coordinator;
    for (const TableResult& share : shares_) {
        whole.read += share.read;
        whole.inserted += share.inserted;
        whole.refused += share.refused;
        if (whole.firstRefusal.empty()) whole.firstRefusal = share.firstRefusal;
        whole.adjusted += share.adjusted;
        if (whole.firstWarning.empty()) whole.firstWarning = share.firstWarning;
    }
    return whole;
}

int SplitTable::joined() {
    std::lock_guard lock(mutex_);
    return joined_;
}

}  // namespace conversion
