#include "app/StepStatus.h"

namespace app {

void StepStatus::start(const std::string& text, const std::string& shownBefore, Clock::time_point now) {
    running_ = true;
    shown_.clear();
    shownBefore_ = shownBefore;
    text_ = text;
    startedAt_ = now;
}

std::optional<std::string> StepStatus::tick(Clock::time_point now) {
    if (!running_) return std::nullopt;
    const auto elapsed = now - startedAt_;
    if (elapsed < kShowAfter) return std::nullopt;
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
    std::string text = text_ + "...";
    if (seconds > 0) text += " " + std::to_string(seconds) + " s";
    if (text == shown_) return std::nullopt;
    shown_ = text;
    return text;
}

std::optional<std::string> StepStatus::end() {
    const bool wasShown = running_ && !shown_.empty();
    running_ = false;
    shown_.clear();
    if (!wasShown) return std::nullopt;
    return shownBefore_;
}

}  // namespace app
