#include "app/StopSignals.h"

#include <atomic>
#include <csignal>
#include <signal.h>
#include <unistd.h>

namespace app {

namespace {

// What the handler may touch: lock-free atomics only.
conversion::StopRequest stopRequest;
std::atomic<int> stopSignal{0};
std::atomic<bool> running{false};
struct sigaction previousInt, previousTerm;

constexpr char kInterrupted[] = "Conversão interrompida.\n";

extern "C" void onStopSignal(int signal) {
    if (!running.load() || stopSignal.exchange(signal) != 0) {
        if (!running.load()) (void)!::write(STDERR_FILENO, kInterrupted, sizeof kInterrupted - 1);
        ::_exit(128 + signal);
    }
    stopRequest.request();
}

}  // namespace

StopSignals::StopSignals() {
    stopSignal = 0;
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

void StopSignals::runStarted() { running = true; }

conversion::StopRequest& StopSignals::stop() { return stopRequest; }

int StopSignals::exitStatus() const {
    const int signal = stopSignal.load();
    return signal == 0 ? 0 : 128 + signal;
}

}  // namespace app
