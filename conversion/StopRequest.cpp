#include "conversion/StopRequest.h"

namespace conversion {

RunStopped::RunStopped() : std::runtime_error("Conversão interrompida.") {}

void stopIfRequested(const StopRequest* stop) {
    if (stop && stop->requested()) throw RunStopped();
}

void runStoppable(const StopRequest& stop, RunResult& result, const std::function<void()>& run) {
    try {
        run();
    } catch (...) {
        if (!stop.requested()) throw;
        // Only the table in work is still marked failed: every table before it has its outcome.
        for (TableResult& table : result.tables)
            if (table.outcome == TableOutcome::Failed) table.outcome = TableOutcome::Interrupted;
        throw RunStopped();
    }
}

}  // namespace conversion
