#pragma once
// Ctrl-C and SIGTERM on the command line. Once the run has started, the first asks it to stop (the
// run ends as interrupted, its report written); a second ends the program at once. Before the run
// starts (the logins, the plan) there is nothing to keep: the program ends at once. Either way the
// exit status is the shell's for that signal: 130 for SIGINT, 143 for SIGTERM.

#include "conversion/StopRequest.h"

namespace app {

// One run per process: the request, once asked, stays asked.
class StopSignals {
public:
    StopSignals();   // takes SIGINT and SIGTERM
    ~StopSignals();  // gives them back as they were
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // From here on a signal asks the run to stop rather than ending the program.
    void runStarted();
    conversion::StopRequest& stop();
    // The exit status for the signal that asked the stop; 0 while none came.
    int exitStatus() const;
};

}  // namespace app
