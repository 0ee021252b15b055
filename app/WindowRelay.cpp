#include "app/WindowRelay.h"

#include <string>

namespace app {

void WindowRelay::logLine(const std::string& line) {
    post([&window = window_, line] { window.logLine(line); });
}

void WindowRelay::appendToLastLine(const std::string& text) {
    post([&window = window_, text] { window.appendToLastLine(text); });
}

void WindowRelay::progress(const std::string& table, long long done, long long total) {
    post([&window = window_, table, done, total] { window.progress(table, done, total); });
}

void WindowRelay::stepStarted(const std::string& text) {
    post([&window = window_, text] { window.stepStarted(text); });
}

void WindowRelay::stepEnded() {
    post([&window = window_] { window.stepEnded(); });
}

void WindowRelay::serverState(const std::string& state, long long seconds) {
    post([&window = window_, state, seconds] { window.serverState(state, seconds); });
}

}  // namespace app
