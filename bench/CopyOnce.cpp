/*
 * Runs one ImportaTabelas copy between two connections and reports it as tab-separated lines on
 * standard output. copyOnce connects both sides, maps the benchmark Options onto CopyOptions, and
 * runs the copy through runOnWorker while BenchWindow, the observer on the calling thread, keeps
 * the log and times the gaps between event rounds and between pieces of news. Memory figures come
 * from /proc/self/status, read before the copy and after it.
 */
#include "bench/CopyOnce.h"

#include <chrono>
#include <fstream>
#include <iostream>

#include "app/StepStatus.h"
#include "bench/BenchData.h"
#include "conversion/RunObserver.h"
#include "conversion/TableCopy.h"
#include "conversion/WorkerRun.h"
#include "db/Connection.h"
#include "values/RegionalSettings.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// A value in kB from /proc/self/status ("VmHWM", "VmRSS"); -1 when missing.
long procStatusKb(const std::string& key) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        // rfind at position 0 is a prefix test; atol skips the spaces after the colon and stops at
        // the unit, so "VmHWM:   5120 kB" gives 5120.
        if (line.rfind(key + ":", 0) == 0) return std::atol(line.c_str() + key.size() + 1);
    }
    return -1;
}

double milliseconds(Clock::duration span) { return std::chrono::duration<double, std::milli>(span).count(); }

// The window's side of the run, on the calling thread: the log kept, the rest counted. The gaps
// between event rounds are what the operator would see as a frozen window; the time without news
// (a log line, a counter change, a new text of a long step as the window's status line shows it)
// is how long the status stood still.
class BenchWindow : public conversion::RunObserver {
public:
    explicit BenchWindow(bool deleteFirst) : deleteFirst_(deleteFirst) {}

    std::vector<std::string> log;
    long statusUpdates = 0;
    long eventRounds = 0;
    Clock::duration longestRoundGap{};
    Clock::duration longestQuiet{};

    // Both clocks start together here, so the first gap measured runs from the copy's start, not
    // from construction.
    void start() { lastRound_ = lastNews_ = Clock::now(); }
    // Closes the last open intervals, so a stall just before the copy ends still counts toward the
    // longest gap and the longest quiet.
    void end() {
        round();
        news();
    }

    void logLine(const std::string& line) override {
        log.push_back(line);
        news();
    }
    void appendToLastLine(const std::string& text) override {
        // Text appended before any log line starts a line of its own instead of touching an empty
        // vector.
        if (log.empty()) log.emplace_back();
        log.back() += text;
        news();
    }
    void progress(const std::string&, long long, long long) override {
        ++statusUpdates;
        news();
    }
    void tick() override {
        ++eventRounds;
        round();
        // A tick counts as news only when step_ reports it, so a long step whose shown text stays
        // the same keeps the status quiet.
        if (step_.tick(Clock::now())) news();
    }
    void stepStarted(const std::string& text) override { step_.start(text, "", Clock::now()); }
    void stepEnded() override {
        if (step_.end()) news();
    }
    bool deleteBeforeCopy() override { return deleteFirst_; }

private:
    void round() {
        const auto now = Clock::now();
        longestRoundGap = std::max(longestRoundGap, now - lastRound_);
        lastRound_ = now;
    }
    void news() {
        const auto now = Clock::now();
        longestQuiet = std::max(longestQuiet, now - lastNews_);
        lastNews_ = now;
    }

    bool deleteFirst_;
    app::StepStatus step_;
    Clock::time_point lastRound_;
    Clock::time_point lastNews_;
};

// Only the first value of each list option is taken; options left unset keep CopyOptions'
// defaults.
conversion::CopyOptions copyOptions(const Options& options) {
    conversion::CopyOptions copy;
    copy.oneInsertPerRow = options.onePerRow;
    if (options.multiRow) copy.bulk.path = db::InsertPath::MultiRow;
    if (!options.statementRows.empty()) copy.bulk.statementRows = static_cast<std::size_t>(options.statementRows.front());
    if (!options.rowsPerSet.empty()) copy.bulk.rowsPerSet = static_cast<std::size_t>(options.rowsPerSet.front());
    if (!options.readRows.empty()) copy.readRows = static_cast<std::size_t>(options.readRows.front());
    if (!options.jobs.empty()) copy.jobs = static_cast<unsigned>(options.jobs.front());
    if (options.readAhead) copy.readAhead = static_cast<std::size_t>(*options.readAhead);
    if (options.streamAbove) copy.streamAbove = static_cast<std::size_t>(*options.streamAbove);
    return copy;
}

}  // namespace

int copyOnce(const Options& options) {
    try {
        const values::RegionalSettings regional;
        db::Connection destination{"ConexaoPortaria"}, source{"ConexaoVelmora"};
        connectTo(destination, options, options.destination);
        connectTo(source, options, options.source);
        const conversion::CopyOptions copy = copyOptions(options);
        BenchWindow window(options.deleteFirst);
        conversion::RunResult result;
        // Read before the copy so the result line shows where resident memory started; VmHWM
        // afterwards is the process's peak over its whole life, setup included.
        const long rssBefore = procStatusKb("VmRSS");
        const auto start = Clock::now();
        window.start();
        // The copy reports through relay, the observer runOnWorker hands the callback; result is
        // printed only after this call returns.
        conversion::runOnWorker(window, {&destination, &source}, [&](conversion::RunObserver& relay) {
            conversion::ImportaTabelas(destination, source, regional, relay, result, copy);
        });
        window.end();
        const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
        const long peak = procStatusKb("VmHWM");
        for (const std::string& line : window.log) std::cout << "log\t" << line << '\n';
        for (const conversion::TableResult& table : result.tables)
            std::cout << "table\t" << table.table << '\t' << conversion::outcomeName(table.outcome) << '\t' << table.read
                      << '\t' << table.inserted << '\t' << table.refused << '\t' << table.adjusted << '\n';
        std::cout << "result\t" << seconds << '\t' << rssBefore << '\t' << peak << '\t' << window.statusUpdates << '\t'
                  << window.eventRounds << '\t' << milliseconds(window.longestRoundGap) << '\t'
                  << milliseconds(window.longestQuiet) << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "copy failed: " << error.what() << std::endl;
        return 2;
    }
}

}  // namespace bench
