#pragma once
// A window stand-in that records what the panels and the conversion ask of it.

#include <functional>
#include <string>
#include <vector>

#include "app/WindowOps.h"

namespace testsupport {

class RecordingWindow : public app::WindowOps {
public:
    std::vector<std::string> log;
    std::vector<std::string> statuses;
    std::vector<std::string> plainBoxes;
    std::vector<std::string> infoBoxes;
    bool deleteTicked = false;
    bool convertEnabled = true;
    bool closeRequested = false;
    int eventRounds = 0;
    // Runs whenever events are let run, like an operator acting while the copy works.
    std::function<void()> onEvents;

    void appendLogLine(const std::string& line) override { log.push_back(line); }
    void appendToLastLogLine(const std::string& text) override {
        if (log.empty()) log.emplace_back();
        log.back() += text;
    }
    void setStatus(const std::string& text) override { statuses.push_back(text); }
    void letPendingEventsRun() override {
        ++eventRounds;
        if (onEvents) onEvents();
    }
    bool deleteOptionTicked() override { return deleteTicked; }
    void setConvertEnabled(bool enabled) override { convertEnabled = enabled; }
    void plainBox(const std::string& text) override { plainBoxes.push_back(text); }
    void infoBox(const std::string& text) override { infoBoxes.push_back(text); }
    void closeWindow() override { closeRequested = true; }
};

}  // namespace testsupport
