#pragma once
// One table of a run, once the walk has found it to copy: its source table opened, its rows
// deleted when asked, the source's rows copied, the table's transaction committed, the result told.

#include <chrono>
#include <exception>
#include <optional>

#include "conversion/ClusterDestination.h"
#include "conversion/CommitCheck.h"
#include "conversion/DestinationSession.h"
#include "conversion/Ticker.h"
#include "conversion/Planner.h"
#include "conversion/RunObserver.h"
#include "conversion/RunResult.h"
#include "conversion/SourceSnapshot.h"
#include "conversion/SourceTable.h"
#include "conversion/TableCopy.h"
#include "conversion/TableLock.h"
#include "conversion/TablePlan.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/RowStream.h"

namespace conversion {

// What every table of a run shares.
struct CopyRun {
    db::Connection& destination;
    db::Query& reader;  // on the source
    db::RowStream& stream;  // one link for every streamed table of the run, logged in at the first
    Planner& planner;
    RunObserver& observer;
    Ticker& ticker;
    const CopyOptions& options;
    const std::optional<ClusterNode>& cluster;  // the destination's, if it is a node of one
    const SourceSnapshot& snapshot;  // the source's links' one moment
    // The source refused the stream its link: big tables are read whole on the source's own link.
    bool streamRefused = false;
};

class TableRun {
public:
    // plan: started, and neither skipped nor a view; `table` gets the table's result as it goes.
    TableRun(CopyRun& run, TablePlan& plan, TableResult& table) : run_(run), plan_(plan), table_(table) {}

    // A failure leaves, the table's transaction (if any) rolled back and the session's settings back.
    void run();

private:
    bool open();  // false: the source has no such table
    void begin();
    void deleteRows();
    void copy();
    std::exception_ptr commit();  // non-null: the link was lost, yet the commit was made
    void tell();

    CopyRun& run_;
    TablePlan& plan_;
    TableResult& table_;
    std::chrono::steady_clock::time_point started_;
    bool replacing_ = false;
    bool streamed_ = false;  // its rows come by the stream
    std::optional<OpenedSource> opened_;
    // Held from begin() to the end of the table, and let go in the reverse order on every path.
    std::optional<FragmentedReplication> fragments_;
    std::optional<TableTransaction> transaction_;
    std::optional<TableCommit> tableCommit_;  // what a commit whose answer is lost is checked by
    // Another run's delete and inserts must not come between ours: a table without
    // transactions is held from before its delete to after its last insert.
    std::optional<TableLock> lock_;
};

}  // namespace conversion
