#pragma once
// One table's rows copied from the source to the destination on one lane: its columns resolved
// once, then every source row bound and inserted, in batches or one at a time.

#include <optional>
#include <string>
#include <vector>

#include "conversion/BulkWriter.h"
#include "conversion/ControleRule.h"
#include "conversion/InsertTally.h"
#include "conversion/Lane.h"
#include "conversion/RunContext.h"
#include "conversion/RunResult.h"
#include "conversion/SourceRows.h"
#include "conversion/SourceTable.h"
#include "conversion/TableLock.h"
#include "conversion/TablePlan.h"
#include "db/ParamValue.h"

namespace conversion {

class TableCopier {
public:
    // The table of `plan`, opened on the lane's source as `opened` says, into the lane's destination;
    // what was read, inserted, refused and adjusted goes into `result`. ownZone: the destination
    // session's own zone, for wall clocks into TIMESTAMP columns while the session is on UTC (see
    // UtcSession).
    TableCopier(RunContext& run, Lane& lane, const TablePlan& plan, OpenedSource& opened, TableResult& result,
                const std::string& ownZone);

    // Copies every row of `rows`, then lets the table go (`lock`: a table without transactions held
    // since before its delete); a failure leaves, `result` telling what stays (the table's
    // transaction, if any, is then rolled back).
    void run(SourceRows& rows, std::optional<TableLock>& lock);

    // The next row's number, for a column the run numbers (ColumnPlan::numberedByRun).
    void numberFrom(long long next) { nextNumber_ = next; }

private:
    void tellTally();
    void tellWhatStays() noexcept;
    std::optional<long long> rowsNowIn();
    void showCounter(bool last = false);
    void copyRow(const SourceRow& row);

    db::Connection& destination_;
    RunObserver& observer_;
    const std::string& table_;   // the table's name, as the lines and the counter say it
    const std::string& target_;  // where the rows go: the table, or a twin of it
    TableResult& result_;
    Ticker& ticker_;
    RowTotal& total_;
    const StopRequest* stop_;
    const bool transactional_;
    long long rowsBefore_ = 0;  // without transactions: the table's rows before its copy
    long long sentRows_ = 0;  // one row at a time: the rows the server answered
    const std::vector<const ColumnPlan*> columns_;  // the insert's, in its order
    std::vector<db::ParamValue> values_;  // the row's values, in column order
    std::vector<db::ParamValue> clocks_;  // per column: a wall clock to convert (destinationClock only)
    db::ParamValue zone_;  // the zone it is read in
    db::ValueForms forms_;  // none unless a column has a wall clock to convert
    std::vector<const db::ParamValue*> valuePointers_;  // one per marker
    std::optional<ControleRule> controle_;  // only in "pontos"
    std::optional<StepNotice> counting_;  // while the counter waits for the table's count
    std::optional<BulkWriter> bulk_;
    std::string head_;  // one row at a time: "insert into `T`(`a`,`b`) values "
    std::string statement_;  // one row's insert, its memory reused row after row
    InsertTally tally_;
    long long n_ = 0;
    long long nextNumber_ = 0;
};

}  // namespace conversion
