#pragma once
// A verify: for every table a run would copy, the source's rows put through the very plan, rules
// and insert path of a run into a temporary twin of the destination table, in a session set as a
// run sets it, so that the twin holds what a run would have left, adjusted as the server adjusts
// it; then the twin compared with the table (see TableComparison.h). The twin lives in the
// session only: the destination's tables are read, never written.

#include <set>
#include <string>

#include "conversion/Lane.h"
#include "conversion/SourceTable.h"
#include "conversion/RunContext.h"
#include "conversion/TableJob.h"
#include "conversion/TableCopy.h"
#include "conversion/VerifyResult.h"
#include "db/Connection.h"
#include "values/RegionalSettings.h"

namespace conversion {

class VerifyRun {
public:
    // job: its plan started, and neither skipped nor a view. twin: a name no destination table has.
    VerifyRun(RunContext& run, Lane& lane, TableJob& job, TableVerdict& verdict, std::string twin)
        : run_(run), lane_(lane), job_(job), verdict_(verdict), twin_(std::move(twin)) {}

    // false: the source has no such table (a run would not copy it). A failure leaves.
    bool run();

private:
    void fillTwin(OpenedSource& opened);

    RunContext& run_;
    Lane& lane_;
    TableJob& job_;
    TableVerdict& verdict_;
    std::string twin_;
};

// Both connections on their databases, as for a run. Every table a run would copy, or only those
// in `only` when given, verified in the destination's order; each gets its line as it is done.
// Nothing is written. A failure leaves, the verdicts so far in `result`.
void verifyTables(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                  RunObserver& observer, VerifyResult& result, const CopyOptions& options = {},
                  const std::set<std::string>* only = nullptr);

}  // namespace conversion
