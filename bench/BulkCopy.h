#pragma once
// Prototype of the fast copy of one table, for the benchmark: the source rows streamed (RowStream),
// each row bound by the column rules, the destination fed by array-bound inserts (PreparedInsert).
// Refused rows are found as the row-by-row copy would find them: on InnoDB a refused statement is
// sent again in halves, down to single rows; on MyISAM (copied inside LOCK TABLES ... WRITE) the
// table's count shows where the statement stopped, the refused row goes alone and the rest goes
// on together.

#include <cstddef>
#include <cstdint>
#include <string>

#include "db/Connection.h"

namespace prototype {

struct BulkCopyOptions {
    std::size_t statementRows = 8191;  // rows per insert statement
    std::size_t readRows = 8191;       // rows per read batch
    std::size_t readAhead = 3;         // read batches waiting at most
    bool overlap = true;               // gather the next statement while the server runs one
    std::size_t rowsPerSet = 64;       // rows per array element, MyISAM only (InnoDB: 1, for its ids)
};

struct BulkCopyFigures {
    std::uint64_t rows = 0;        // inserted
    std::uint64_t statements = 0;  // sent with array binding, first tries only
    std::uint64_t refused = 0;
    std::uint64_t warnings = 0;
    std::string firstRefusal;
    double waitingForSource = 0;  // seconds the binding thread waited for read rows
    double waitingForServer = 0;  // seconds it waited for the statement before to be answered
};

// Copies every row of source's `table` into destination's same-named table, columns by the
// destination's layout ("idponto" left to the destination). The destination session's modes are
// the caller's business.
BulkCopyFigures bulkCopyTable(db::Connection& source, db::Connection& destination, const std::string& table,
                              const BulkCopyOptions& options);

}  // namespace prototype
