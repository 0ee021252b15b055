#pragma once
// The copy itself: every destination table but "turnos" filled from the same-named source table,
// the destination's layout deciding which columns take part.

#include <cstddef>

#include "conversion/BulkWriter.h"
#include "conversion/RunObserver.h"
#include "conversion/RunResult.h"
#include "conversion/ServerMonitor.h"
#include "conversion/StopRequest.h"
#include "conversion/VerifyResult.h"
#include "db/Connection.h"
#include "values/RegionalSettings.h"

namespace conversion {

struct CopyOptions {
    // One text insert per row, each on its own: the slow reference the fast path must match.
    bool oneInsertPerRow = false;
    BulkLimits bulk;
    // The source's rows are streamed, a few batches ahead, in batches of this many rows and about
    // readBytes at most, and no more than readAheadBytes of them waiting (always one batch); a
    // table of at most streamAbove rows and streamAboveBytes of data is read whole, which costs
    // fewer round trips.
    std::size_t readRows = 1023;
    std::size_t readBytes = std::size_t{1} << 20;
    std::size_t readAhead = 3;
    std::size_t readAheadBytes = std::size_t{4} << 20;
    std::size_t streamAbove = 2000;
    std::size_t streamAboveBytes = std::size_t{4} << 20;
    // When a statement of the run's links is told with what the server says of it, and how long a
    // link waited on may move nothing before the run takes its server for gone.
    WatchTiming watch;
    // Looked at between batches and before each table; once asked, the run's statements on the
    // server are interrupted and the run ends with RunStopped (null: the run is never stopped).
    const StopRequest* stop = nullptr;
    // The source's tables without transactions held for reading for the run (SourceSnapshot.h).
    bool lockSourceTables = false;
    // Tables copied at once at most, each on a lane of its own (see LaneCount.h): 0 chooses from
    // the machine and what the servers allow; 1 copies them one after another on the run's links.
    unsigned jobs = 1;
    // With several lanes, an InnoDB table of at least this many rows (the source's statistics) is
    // filled from several of them at once, in key ranges of about splitChunkRows (SplitTable.h);
    // 0: never.
    long long splitAboveRows = 400000;
    long long splitChunkRows = 100000;
};

// Needs both connections on their databases; the source's fields are read with `regional`. Each
// destination table visited gets its entry in `result` as it goes, its plan worked out when the
// copy comes to it; a failure leaves as an exception with the table in work marked failed.
// verifyAfter: the tables copied then verified (VerifyRun.h) in the copy's own snapshot, their
// verdicts there.
void ImportaTabelas(db::Connection& destination, db::Connection& source, const values::RegionalSettings& regional,
                    RunObserver& observer, RunResult& result, const CopyOptions& options = {},
                    VerifyResult* verifyAfter = nullptr);

}  // namespace conversion
