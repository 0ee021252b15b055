#pragma once
// A run observer that records what the conversion tells it, and answers as an operator would.

#include <functional>
#include <string>
#include <vector>

#include "conversion/RunObserver.h"

namespace testsupport {

class RecordingObserver : public conversion::RunObserver {
public:
    std::vector<std::string> log;
    std::vector<std::string> statuses;  // "Registro: done/total", as the window shows progress
    bool deleteTicked = false;
    int eventRounds = 0;
    // Runs at every tick, like an operator acting while the copy works.
    std::function<void()> onEvents;

    void logLine(const std::string& line) override { log.push_back(line); }
    void appendToLastLine(const std::string& text) override {
        if (log.empty()) log.emplace_back();
        log.back() += text;
    }
    void progress(const std::string&, long long done, long long total) override {
        statuses.push_back("Registro: " + std::to_string(done) + "/" + std::to_string(total));
    }
    void tick() override {
        ++eventRounds;
        if (onEvents) onEvents();
    }
    bool deleteBeforeCopy() override { return deleteTicked; }
    // "+text" as a step starts, "-" as it ends.
    std::vector<std::string> steps;
    void stepStarted(const std::string& text) override { steps.push_back("+" + text); }
    void stepEnded() override { steps.push_back("-"); }
    // What the server said of a long statement, as it was told ("" when it was over).
    std::vector<std::string> serverStates;
    void serverState(const std::string& state, long long) override { serverStates.push_back(state); }
};

}  // namespace testsupport
