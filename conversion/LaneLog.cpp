/*
 * Collects what concurrent lanes report about their tables under one mutex and replays it to a
 * single observer in the tables' list order, so each table's lines come out whole and in sequence.
 * Lanes write through channels that each name one table. deliver gathers everything ready while
 * holding the lock as a list of calls, then runs them after unlocking. Lines flow only from the
 * head table, and the head advances only past an ended table unless all is asked. MonitorFront
 * sends monitor lines and server state straight to its observer until divert points it at a log.
 */
#include "conversion/LaneLog.h"

#include <utility>

namespace conversion {

namespace {

// How often the view of the tables in work is handed on: as often as a person reads it.
constexpr std::chrono::milliseconds kViewEvery{100};

}  // namespace

LaneLog::LaneLog(const std::vector<std::string>& tables, bool deleteFirst) : deleteFirst_(deleteFirst) {
    for (const std::string& name : tables) tables_.push_back(Table{name, {}, 0, false, false, 0, {}, {}});
}

void LaneLog::Channel::logLine(const std::string& line) { log_.add(table_, Line{false, line}); }

void LaneLog::Channel::appendToLastLine(const std::string& text) { log_.add(table_, Line{true, text}); }

// Progress and steps feed only the in-work view, so they wake nobody; the next timed deliver shows
// them.
void LaneLog::Channel::progress(const std::string&, long long done, long long total) {
    std::lock_guard lock(log_.mutex_);
    Table& table = log_.tables_[table_];
    table.done = done;
    table.total = total;
}

void LaneLog::Channel::stepStarted(const std::string& text) {
    std::lock_guard lock(log_.mutex_);
    log_.tables_[table_].steps.push_back(text);
}

void LaneLog::Channel::stepEnded() {
    std::lock_guard lock(log_.mutex_);
    std::vector<std::string>& steps = log_.tables_[table_].steps;
    // A stepEnded without a matching start is ignored rather than popping an empty list.
    if (!steps.empty()) steps.pop_back();
}

void LaneLog::add(std::size_t table, Line line) {
    std::lock_guard lock(mutex_);
    tables_[table].lines.push_back(std::move(line));
    // Only the head table's lines can be delivered now, so only they wake the deliverer; later
    // tables' lines wait in their lists.
    if (table == head_) {
        changed_ = true;
        news_.notify_one();
    }
}

void LaneLog::begin(std::size_t table) {
    std::lock_guard lock(mutex_);
    tables_[table].inWork = true;
}

void LaneLog::end(std::size_t table) {
    std::lock_guard lock(mutex_);
    Table& ended = tables_[table];
    ended.ended = true;
    ended.steps.clear();
    changed_ = true;
    news_.notify_one();
}

void LaneLog::settle(std::size_t table, const std::vector<std::string>& lines) {
    std::lock_guard lock(mutex_);
    Table& settled = tables_[table];
    for (const std::string& line : lines) settled.lines.push_back(Line{false, line});
    settled.ended = true;
    changed_ = true;
}

void LaneLog::runLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    runLines_.push_back(line);
    changed_ = true;
    news_.notify_one();
}

void LaneLog::serverState(const std::string& state, long long seconds) {
    std::lock_guard lock(mutex_);
    // A newer state replaces one not yet delivered, so only the latest reaches the observer.
    serverState_ = std::make_pair(state, seconds);
    changed_ = true;
    news_.notify_one();
}

void LaneLog::wake() {
    std::lock_guard lock(mutex_);
    changed_ = true;
    news_.notify_one();
}

void LaneLog::deliver(RunObserver& observer, std::chrono::milliseconds wait, bool all) {
    std::vector<std::function<void(RunObserver&)>> calls;
    {
        std::unique_lock lock(mutex_);
        // A positive wait blocks until something changes or the time runs out; a zero wait
        // delivers at once.
        if (wait.count() > 0) news_.wait_for(lock, wait, [this] { return changed_; });
        changed_ = false;
        for (;;) {
            // The run's own lines go between two tables, never inside one's lines.
            const bool between = head_ >= tables_.size() || tables_[head_].out == 0;
            if (between) {
                for (std::string& line : runLines_)
                    calls.push_back([line = std::move(line)](RunObserver& o) { o.logLine(line); });
                runLines_.clear();
            }
            if (head_ >= tables_.size()) break;
            Table& table = tables_[head_];
            for (; table.out < table.lines.size(); ++table.out) {
                const Line& line = table.lines[table.out];
                if (line.append)
                    calls.push_back([text = line.text](RunObserver& o) { o.appendToLastLine(text); });
                else
                    calls.push_back([text = line.text](RunObserver& o) { o.logLine(text); });
            }
            // An unfinished head holds back every later table; all drains each table in turn
            // regardless.
            if (!table.ended && !all) break;
            ++head_;
        }
        if (serverState_) {
            calls.push_back(
                [said = std::move(*serverState_)](RunObserver& o) { o.serverState(said.first, said.second); });
            serverState_.reset();
        }
        const auto now = std::chrono::steady_clock::now();
        // The view is rebuilt at most every 100 ms, or on every call with all; ended tables count
        // as finished, and tables not yet begun are left out.
        if (all || now - lastView_ >= kViewEvery) {
            lastView_ = now;
            WorkInProgress work;
            work.count = static_cast<long long>(tables_.size());
            for (const Table& table : tables_) {
                if (table.ended) {
                    ++work.finished;
                    continue;
                }
                if (!table.inWork) continue;
                work.tables.push_back(
                    TableInWork{table.name, table.done, table.total, table.steps.empty() ? "" : table.steps.back()});
            }
            calls.push_back([work = std::move(work)](RunObserver& o) { o.inWork(work); });
        }
    }
    // The calls run outside the lock, so lanes can keep reporting while the observer works.
    for (const auto& call : calls) call(observer);
}

void MonitorFront::divert(LaneLog* log) {
    std::lock_guard lock(mutex_);
    log_ = log;
}

void MonitorFront::logLine(const std::string& line) {
    std::lock_guard lock(mutex_);
    // While diverted, monitor lines join the run lines, which deliver places only between tables.
    if (log_)
        log_->runLine(line);
    else
        observer_.logLine(line);
}

void MonitorFront::serverState(const std::string& state, long long seconds) {
    std::lock_guard lock(mutex_);
    if (log_)
        log_->serverState(state, seconds);
    else
        observer_.serverState(state, seconds);
}

}  // namespace conversion
