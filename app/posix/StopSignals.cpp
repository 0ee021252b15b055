#include "app/StopSignals.h"
#include "app/StopState.h"

#include <atomic>
#include <csignal>
#include <signal.h>
#include <unistd.h>

namespace app {

namespace {

using stopstate::running;
struct sigaction previousInt, previousTerm;

constexpr char kInterrupted[] = "Conversão interrompida.\n";

extern "C" void onStopSignal(int signal) {
    if (!running.load() || stopstate::signal.exchange(signal) != 0) {
        if (!running.load()) (void)!::write(STDERR_FILENO, kInterrupted, sizeof kInterrupted - 1);
        ::_exit(128 + signal);
    }
    stopstate::request.request();
}

}  // namespace

StopSignals::StopSignals() {
    stopstate::signal = 0;
    running = false;
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A read or write the signal lands in goes on; the run sees the request at its next look.
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, &previousInt);
    sigaction(SIGTERM, &action, &previousTerm);
}

StopSignals::~StopSignals() {
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    running = false;
}

}  // namespace app
