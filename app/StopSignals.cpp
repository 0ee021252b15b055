/*
 * Passes the process-wide stop state from StopState.h to the command line.
 */
#include "app/StopSignals.h"

#include "app/StopState.h"

namespace app {

void StopSignals::runStarted() { stopstate::running = true; }

conversion::StopRequest& StopSignals::stop() { return stopstate::request; }

int StopSignals::exitStatus() const {
    const int signal = stopstate::signal.load();
    // The shell's convention: SIGINT, 2, gives 130.
    return signal == 0 ? 0 : 128 + signal;
}

}  // namespace app
