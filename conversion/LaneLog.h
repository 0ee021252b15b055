#pragma once
// The run log while several lanes copy at once. Each table's lines wait in its own place until
// every earlier table's are out, so the log reads as one lane would write it: each table's lines
// together, in the destination's order. What is live rather than logged (a table's rows, a long
// step, the servers' waits) is kept for the view of the tables in work.
//
// The lanes' threads and the monitors' tell the log; only the run's own thread hands it on to the
// run's observer (deliver), so that observer keeps one thread.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "conversion/RunObserver.h"

namespace conversion {

class LaneLog {
public:
    // tables: the run's tables in the destination's order. deleteFirst: the answer every table
    // gets to deleteBeforeCopy(), asked of the run's observer once as the lanes start.
    LaneLog(const std::vector<std::string>& tables, bool deleteFirst);

    // What a lane's tables tell through: the table it works on is set by the lane's own thread.
    class Channel : public RunObserver {
    public:
        explicit Channel(LaneLog& log) : log_(log) {}
        void workOn(std::size_t table) { table_ = table; }

        void logLine(const std::string& line) override;
        void appendToLastLine(const std::string& text) override;
        void progress(const std::string& table, long long done, long long total) override;
        void tick() override {}  // the run's thread keeps the beat
        bool deleteBeforeCopy() override { return log_.deleteFirst_; }
        void stepStarted(const std::string& text) override;
        void stepEnded() override;

    private:
        LaneLog& log_;
        std::size_t table_ = 0;
    };

    // A table a lane takes up, and one it is done with (copied, or failed: its lines are whole).
    void begin(std::size_t table);
    void end(std::size_t table);
    // A table no lane works on (skipped, a view): its lines, if any, then done.
    void settle(std::size_t table, const std::vector<std::string>& lines);
    // A line of the run's own (a monitor's, a lane's refused login): out between two tables.
    void runLine(const std::string& line);
    void serverState(const std::string& state, long long seconds);

    // On the run's thread: waits at most `wait` for news, then hands `observer` the lines that may
    // go, the servers' waits and (every little while, or when `all`) the tables in work. all: the
    // run is over, every line goes.
    void deliver(RunObserver& observer, std::chrono::milliseconds wait, bool all = false);
    // Wakes a deliver() waiting for news.
    void wake();

private:
    struct Line {
        bool append = false;  // completes the last line rather than starting one
        std::string text;
    };
    struct Table {
        std::string name;
        std::vector<Line> lines;
        std::size_t out = 0;  // lines handed on
        bool inWork = false;
        bool ended = false;
        long long done = 0;
        std::optional<long long> total;
        std::vector<std::string> steps;  // the steps it is in, the latest last
    };
    void add(std::size_t table, Line line);

    const bool deleteFirst_;
    std::mutex mutex_;
    std::condition_variable news_;
    bool changed_ = false;
    std::vector<Table> tables_;
    std::size_t head_ = 0;  // the first table whose lines are not all out
    std::vector<std::string> runLines_;
    std::optional<std::pair<std::string, long long>> serverState_;
    std::chrono::steady_clock::time_point lastView_{};
};

// The observer the run's monitors tell: straight through to the run's observer, until the lanes
// start (divert), then into their log. Either way from the monitors' threads.
class MonitorFront : public RunObserver {
public:
    explicit MonitorFront(RunObserver& observer) : observer_(observer) {}
    void divert(LaneLog* log);

    void logLine(const std::string& line) override;
    void serverState(const std::string& state, long long seconds) override;
    bool serverStateFromAnyThread() const override { return observer_.serverStateFromAnyThread(); }
    // Never asked by a monitor.
    void appendToLastLine(const std::string& text) override { observer_.appendToLastLine(text); }
    void progress(const std::string& table, long long done, long long total) override {
        observer_.progress(table, done, total);
    }
    void tick() override {}
    bool deleteBeforeCopy() override { return observer_.deleteBeforeCopy(); }

private:
    RunObserver& observer_;
    std::mutex mutex_;
    LaneLog* log_ = nullptr;
};

}  // namespace conversion
