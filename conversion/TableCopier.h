#pragma once
// One table's rows copied from the source to the destination: its columns resolved once, then
// every source row bound and inserted, in batches or one at a time.

#include <optional>
#include <string>

#include "conversion/BulkWriter.h"
#include "conversion/Ticker.h"
#include "conversion/InsertStatement.h"
#include "conversion/RunObserver.h"
#include "conversion/RunResult.h"
#include "conversion/SourceRows.h"
#include "conversion/SourceTable.h"
#include "conversion/TableCopy.h"
#include "conversion/TableLock.h"
#include "conversion/TablePlan.h"
#include "db/Query.h"

namespace conversion {

// Copies every row of `rows` into the table of `plan` on `destination`, then lets the table go
// (`lock`: a table without transactions held since before its delete); what was read, inserted,
// refused and adjusted goes into `result`. A failure leaves, `result` telling what stays. ownZone:
// the destination session's own zone, for wall clocks into TIMESTAMP columns while the session is
// on UTC (see UtcSession).
void copyTableRows(SourceRows& rows, std::optional<TableLock>& lock, db::Query& source,
                   db::Connection& destination, RunObserver& observer, Ticker& ticker, const TablePlan& plan, const InsertStatement& statement,
                   const CopyOptions& options, TableTraits traits, RowTotal& total, TableResult& result,
                   const std::string& ownZone);

}  // namespace conversion
