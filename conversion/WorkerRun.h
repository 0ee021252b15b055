#pragma once
// A run on a thread of its own, watched from the calling thread. The database work never holds the
// caller: a long read, a delete of a million rows or a slow statement runs on the worker while the
// caller's observer gets the run's lines in order and is let keep its window responsive at least
// every few milliseconds. Only the calling thread ever touches the caller's observer.

#include <chrono>
#include <functional>
#include <vector>

#include "conversion/RunObserver.h"
#include "conversion/StopRequest.h"
#include "db/Connection.h"

namespace conversion {

// Runs work(relay) on a worker thread, where relay forwards every call to `observer` on this
// thread; deleteBeforeCopy() is answered by `observer` here, at the moment the run asks. Returns
// when the work is done; a failure of the work is thrown here.
//
// A call of `observer` that throws ends the watching: the run is asked to stop (`stop`, the one the
// work looks at; null: the work goes on to its end unwatched), a question it asks afterwards ends
// it, and once the worker is over the observer's failure is thrown here.
void runOnWorker(RunObserver& observer, const std::function<void(RunObserver&)>& work,
                 StopRequest* stop = nullptr,
                 std::chrono::milliseconds responsiveEvery = std::chrono::milliseconds(20));

// The same with `links` the worker's for the run: handed over here, adopted by the worker before
// the work and handed back after it, and this thread's again when this returns.
void runOnWorker(RunObserver& observer, const std::vector<db::Connection*>& links,
                 const std::function<void(RunObserver&)>& work, StopRequest* stop = nullptr,
                 std::chrono::milliseconds responsiveEvery = std::chrono::milliseconds(20));

}  // namespace conversion
