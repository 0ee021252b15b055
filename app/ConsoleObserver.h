#pragma once
// The console's view of a run: the run log on standard output, each line written and flushed as it
// comes, so a pipe sees it at once; and, when standard error is a terminal, one progress line there
// that redraws: the table (unless the log's open line beside it names it), rows done of its total,
// rows per second, and what the server says of a statement that waits; or a long step's text.
//
// A log line stays open until the run completes it (appendToLastLine, the table's " OK!") or starts
// the next one: its text is out at once, its line break when it is whole. The lines are therefore
// exactly the window's log lines.

#include <chrono>
#include <cstdio>
#include <string>

#include "app/StepStatus.h"
#include "conversion/RunObserver.h"

namespace app {

class ConsoleObserver : public conversion::RunObserver {
public:
    // progress: where the progress line goes, nullptr for none. sharesTerminal: log and progress
    // go to the same terminal, so the progress line is drawn after the open log line and the
    // open line is redrawn when the progress line goes. notices: without a progress line, where
    // one line tells what the server says of a statement that takes long (nullptr: nowhere).
    ConsoleObserver(std::FILE* log, std::FILE* progress, bool sharesTerminal, bool deleteFirst,
                    std::FILE* notices = nullptr);

    void logLine(const std::string& line) override;
    void appendToLastLine(const std::string& text) override;
    void progress(const std::string& table, long long done, long long total) override;
    // Several tables at once: the tables in work and the whole take the progress line.
    void inWork(const conversion::WorkInProgress& work) override;
    // A long step's text takes the progress line while it lasts (see StepStatus); the run works on
    // a thread of its own meanwhile, and these come on the calling thread.
    void tick() override;
    bool deleteBeforeCopy() override { return deleteFirst_; }
    void stepStarted(const std::string& text) override;
    void stepEnded() override;
    // On the progress line after its text while it lasts; without one, a line on `notices` for
    // the first state the server names in each log line (each table).
    void serverState(const std::string& state, long long seconds) override;

    // The run is over: the progress line goes and the last line gets its line break.
    void finish();

private:
    using Clock = std::chrono::steady_clock;

    void write(const std::string& text);
    void closeLine();
    void wipeProgress();
    void drawProgress(std::string text);

    std::FILE* log_;
    std::FILE* progress_;
    bool sharesTerminal_;
    bool deleteFirst_;
    std::FILE* notices_;
    bool toldThisLine_ = false;  // a server's state went to notices_ since the last log line
    std::string counterText_;  // the progress line's own text last drawn
    bool lineOpen_ = false;
    std::string openLine_;  // the open line's text, kept for redrawing on a shared terminal
    bool progressShown_ = false;
    StepStatus step_;

    // Rows per second over the current table, from the first report on it.
    std::string progressTable_;
    long long firstDone_ = 0;
    Clock::time_point firstAt_{};
    Clock::time_point lastDrawn_{};
};

// Where the console's progress line goes: standard error when it is a terminal, else nowhere.
std::FILE* progressStream();

}  // namespace app
