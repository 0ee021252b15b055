#include "app/StopSignals.h"
#include "app/StopState.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>

namespace app {

namespace {

// The shell's statuses for the POSIX signals these events stand for, so scripts read the same on
// both systems: Ctrl+C is SIGINT (130); Ctrl+Break, the console closed, logoff and shutdown are
// SIGTERM (143).
constexpr int kInterruptSignal = 2;
constexpr int kTerminateSignal = 15;

using stopstate::running;

constexpr char kInterrupted[] = "Conversão interrompida.\n";

// Runs on a thread of its own that the system starts for the event.
BOOL WINAPI onConsoleEvent(DWORD event) {
    const int signal = event == CTRL_C_EVENT ? kInterruptSignal : kTerminateSignal;
    if (!running.load() || stopstate::signal.exchange(signal) != 0) {
        if (!running.load()) {
            std::fputs(kInterrupted, stderr);
            std::fflush(stderr);
        }
        std::_Exit(128 + signal);
    }
    stopstate::request.request();
    // For a closed console the system ends the process once this returns: wait here instead, while
    // the run stops and writes its report; the program's own exit ends this thread.
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT) Sleep(INFINITE);
    return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
    stopstate::signal = 0;
    running = false;
    SetConsoleCtrlHandler(onConsoleEvent, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(onConsoleEvent, FALSE);
    running = false;
}

}  // namespace app
