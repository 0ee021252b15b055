/*
 * Keeps the status line's text in three parts: base_, the line's own text; server_, the server's
 * words that follow it; and the step's text, shown by tick once kShowAfter has passed. Each method
 * returns the text to put on the line, or nothing when the line stays as it is.
 */
#include "app/StepStatus.h"

namespace app {

namespace {

std::string joined(const std::string& line, const std::string& server) {
    if (server.empty()) return line;
    return line.empty() ? server : line + " - " + server;
}

}  // namespace

void StepStatus::start(const std::string& text, const std::string& shownBefore, Clock::time_point now) {
    // The line shows the server's words after its own text: that text is what comes back.
    shownBefore_ = !server_.empty() && !stepShown() ? base_ : shownBefore;
    running_ = true;
    shown_.clear();
    text_ = text;
    startedAt_ = now;
}

std::optional<std::string> StepStatus::tick(Clock::time_point now) {
    if (!running_) return std::nullopt;
    const auto elapsed = now - startedAt_;
    if (elapsed < kShowAfter) return std::nullopt;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    std::string text = text_ + "...";
    // Whole seconds only: at 0.4 s "Abrindo...", at 1.3 s "Abrindo... 1 s".
    if (seconds > 0) text += " " + std::to_string(seconds) + " s";
    text = joined(text, server_);
    if (text == shown_) return std::nullopt;
    shown_ = text;
    return text;
}

std::optional<std::string> StepStatus::end() {
    const bool wasShown = stepShown();
    running_ = false;
    shown_.clear();
    if (!wasShown) return std::nullopt;
    base_ = shownBefore_;
    return joined(shownBefore_, server_);
}

std::optional<std::string> StepStatus::server(const std::string& state, long long seconds,
                                              const std::string& shownNow) {
    if (state.empty()) {
        if (server_.empty()) return std::nullopt;
        server_.clear();
        // A shown step's next tick drops the words itself.
        if (stepShown()) return std::nullopt;
        return base_;
    }
    // The first wait with no step shown takes the line's current text as base_.
    if (server_.empty() && !stepShown()) base_ = shownNow;
    server_ = state + " (" + std::to_string(seconds) + " s)";
    if (stepShown()) return std::nullopt;
    return joined(base_, server_);
}

std::string StepStatus::line(const std::string& text) {
    base_ = text;
    return joined(text, server_);
}

}  // namespace app
