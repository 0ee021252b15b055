#include "conversion/TableCopy.h"

#include <set>
#include <string>

#include "conversion/RunFrame.h"

namespace conversion {

// The run session: the run's frame (monitors, lanes, the source's snapshot), the walk over the
// destination's tables, each copied by a TableRun, the log around them, and the verify after.
void ImportaTabelas(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                    RunObserver& observer, RunResult& result, const CopyOptions& options, VerifyResult* verifyAfter) {
    observer.logLine("Iniciando importação");
    observer.logLine("");
    RunFrame frame(destination, source, regional, observer, options, result);
    frame.copyTables();
    if (verifyAfter) {
        std::set<std::string> copied;
        for (const TableResult& table : result.tables)
            if (table.outcome == TableOutcome::Copied) copied.insert(table.table);
        observer.logLine("");
        observer.logLine("Iniciando conferência");
        observer.logLine("");
        frame.verifyTables(*verifyAfter, &copied);
    }
    frame.end();
}

}  // namespace conversion
