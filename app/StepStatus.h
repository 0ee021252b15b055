#pragma once
// What the status line says while the run is in a step with no row to count (a big table being
// emptied or opened). A quick step leaves the line as it was; one that lasts gets its own text,
// with the seconds it has taken so far so that the operator sees it is still going, and when it
// ends the line shows again what it showed before.
//
// While a statement of the run takes long, its side and what the server says it is doing for it
// follow the line's text ("Registro: 300/900 - Destino: Waiting for table level lock (12 s)"),
// until it is over.

#include <chrono>
#include <optional>
#include <string>

namespace app {

class StepStatus {
public:
    using Clock = std::chrono::steady_clock;

    // A step is shown once it has lasted this long.
    static constexpr std::chrono::milliseconds kShowAfter{250};

    // text: the step's name; shownBefore: the status line's text at that moment.
    void start(const std::string& text, const std::string& shownBefore, Clock::time_point now);
    // The text the status line should show now, when it differs from what the step last gave.
    std::optional<std::string> tick(Clock::time_point now);
    // The step is over: the text to put back, if the step's text was shown.
    std::optional<std::string> end();

    // What the server says of a long statement, after its side ("Destino: Waiting for table
    // level lock"; an empty state: it is over). shownNow: the line's
    // own text at that moment. The text the line should show now; none while a step shows, as
    // its next tick gives both.
    std::optional<std::string> server(const std::string& state, long long seconds, const std::string& shownNow);
    // The line for a new text of the line's own (a row counter), with the server's words while they last.
    std::string line(const std::string& text);
    // "<side>: <state> (<seconds> s)" while a statement is told; else empty.
    const std::string& serverText() const { return server_; }

private:
    bool stepShown() const { return running_ && !shown_.empty(); }

    bool running_ = false;
    std::string text_;
    std::string shownBefore_;
    Clock::time_point startedAt_{};
    std::string shown_;  // what the step last put on the line; empty while nothing
    std::string server_;  // what the server says, while it is told
    std::string base_;    // the line's own text that the server's words follow, when no step shows
};

}  // namespace app
