#pragma once
// A stop must not wait for the server: a delete of a million rows, a wait for another client's lock
// or a slow read would hold the run long after it was asked to stop. Once the stop is asked, a thread
// of its own tells the server, over a link of its own, to interrupt the current statement of each
// of the run's links on that server (KILL QUERY), again every little while until the run is over,
// since a statement may start just after the first word. A link with nothing running is left as it
// is by the server; the interrupted statement fails, and the run ends as stopped (runStoppable).

#include <memory>

#include "conversion/StopRequest.h"
#include "db/Connection.h"

namespace conversion {

class StatementInterrupt {
public:
    // Logs in where `server` is logged in, once the stop is asked. stop: null, never asked.
    StatementInterrupt(const db::Connection& server, const StopRequest* stop);
    ~StatementInterrupt();  // stops the thread
    StatementInterrupt(const StatementInterrupt&) = delete;
    StatementInterrupt& operator=(const StatementInterrupt&) = delete;

    // Interrupts another of the run's links on that server, by its connection id (0: none).
    void watch(unsigned long long connectionId);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace conversion
