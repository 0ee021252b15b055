#pragma once
// What a stop signal or console event sets and the run reads, shared by StopSignals and the
// system's handler (app/posix, app/windows): lock-free atomics only, as a handler may touch nothing else.

#include <atomic>

#include "conversion/StopRequest.h"

namespace app::stopstate {

inline conversion::StopRequest request;
inline std::atomic<int> signal{0};       // the first stop's signal number, 0 while none came
inline std::atomic<bool> running{false};  // the run has started: a first stop asks, no longer ends

}  // namespace app::stopstate
