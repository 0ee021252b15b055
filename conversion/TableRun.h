#pragma once
// One table of a run on one lane, once the walk has found it to copy: its source table opened, its
// rows deleted when asked, the source's rows copied, the table's transaction committed, the result
// told. The same for every lane: what the run shares, the lane's links, the table's job.

#include <chrono>
#include <exception>
#include <optional>

#include "conversion/ClusterDestination.h"
#include "conversion/CommitCheck.h"
#include "conversion/DestinationSession.h"
#include "conversion/Lane.h"
#include "conversion/RunContext.h"
#include "conversion/RunResult.h"
#include "conversion/SourceTable.h"
#include "conversion/TableJob.h"
#include "conversion/TableLock.h"
#include "conversion/TablePlan.h"

namespace conversion {

// The table's source opened on the lane for a copy of its rows, its plan finished by the opening
// into `opened` (NotFound: the source has no such table, and nothing is open). "Lendo registros: T"
// shows meanwhile.
void openForRows(RunContext& run, Lane& lane, TablePlan& plan, std::optional<OpenedSource>& opened);

// "Tabela: T OK!" and the lines that tell what the server did not take as it was.
void logTableDone(RunObserver& observer, const TableResult& table);

class TableRun {
public:
    // job: its plan started, and neither skipped nor a view; its result filled as it goes.
    TableRun(RunContext& run, Lane& lane, TableJob& job)
        : run_(run), lane_(lane), plan_(job.plan), table_(job.result) {}

    // A failure leaves, the table's transaction (if any) rolled back and the session's settings back.
    void run();

private:
    bool open();  // false: the source has no such table
    void begin();
    void deleteRows();
    void copy();
    std::exception_ptr commit();  // non-null: the link was lost, yet the commit was made
    void tell();
    // The table's source reads are over: the snapshot lets go of what the lane's links hold of it.
    void tableRead(bool streamed);

    RunContext& run_;
    Lane& lane_;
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
