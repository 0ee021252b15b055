#pragma once
// What the panels and the conversion may ask of the main window. The window implements it; the
// tests drive panels and conversion through a recording implementation. Plain C++: no Qt here.

#include <string>

namespace app {

class WindowOps {
public:
    virtual ~WindowOps() = default;

    virtual void appendLogLine(const std::string& line) = 0;        // may be empty
    virtual void appendToLastLogLine(const std::string& text) = 0;  // no new line
    virtual void setStatus(const std::string& text) = 0;
    virtual void letPendingEventsRun() = 0;     // process what is queued, never wait
    virtual bool deleteOptionTicked() = 0;      // "Apagar dados ao importar", read at this moment
    virtual void setConvertEnabled(bool enabled) = 0;
    virtual void plainBox(const std::string& text) = 0;  // caption: the application title, "OK"
    virtual void infoBox(const std::string& text) = 0;   // caption "Informação", information icon, "OK"
    virtual void closeWindow() = 0;             // takes effect at the next event processing
};

}  // namespace app
