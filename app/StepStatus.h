#pragma once
// What the status line says while the run is in a step with no row to count (a big table being
// emptied or opened). A quick step leaves the line as it was; one that lasts gets its own text,
// with the seconds it has taken so far so that the operator sees it is still going, and when it
// ends the line shows again what it showed before.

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

private:
    bool running_ = false;
    std::string text_;
    std::string shownBefore_;
    Clock::time_point startedAt_{};
    std::string shown_;  // what the step last put on the line; empty while nothing
};

}  // namespace app
