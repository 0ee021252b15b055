#pragma once
// A table's rows into the destination by prepared inserts (array-bound, or multi-row statements
// where the server has no array binding): rows gathered into statements of a bounded size, the
// next one gathered while the server works on the last. Every row ends as one
// insert per row would leave it: the same rows stored with the same values, the same rows refused
// with the same count and first message, the same warnings.
//
// On a transactional table a refused statement keeps none of its rows: it is sent again in halves
// down to single rows. A non-transactional (MyISAM) table keeps the rows before the refused one:
// its count shows where the statement stopped, the refused row goes alone and the rest goes on
// together; there the caller holds the table for the copy (see TableLock), so that the table's count
// is this copy's alone, and a count that cannot be ends the table (KeptRows.h).
//
// From its construction to finish (or its end) the writer's sender owns the destination link: every
// statement, count and warning of the table is asked there, and the caller's thread only gathers.
// The link's packet size is read before the sender takes the link.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "conversion/InsertTally.h"
#include "conversion/LinkSender.h"
#include "db/Connection.h"
#include "db/InsertText.h"
#include "db/ParamValue.h"
#include "db/PreparedInsert.h"

namespace conversion {

// What the run knows of the destination table before its copy starts.
struct TableTraits {
    bool transactional = false;  // its engine has transactions (InnoDB)
    long long rows = 0;          // the rows about to come
    std::vector<db::ColumnType> columnTypes;  // per value, as far as values may travel as what they stand for
    // How each column's value stands in the value list (see db/InsertText.h): a row then has one value
    // per marker. None: one per column.
    db::ValueForms valueForms;
};

struct BulkLimits {
    // InnoDB hands out auto-increment values in runs of 1, 2, 4 ...: statements of 2^k - 1 rows
    // use all they take, so the generated ids stay consecutive.
    std::size_t statementRows = 8191;
    std::size_t rowsPerSet = 64;  // rows per array element on MyISAM (InnoDB: 1, for its ids)
    db::InsertPath path = db::InsertPath::Offered;  // MultiRow: as into a server without array binding
    // A statement's values' bytes at most (and half the server's packet at most): two statements
    // are alive at once, one with the server and one being gathered, so this bounds the memory
    // that wide rows take. A row of more goes alone, and is sent before the next is gathered.
    std::size_t statementBytes = std::size_t{4} << 20;
};

class BulkWriter {
public:
    BulkWriter(db::Connection& destination, const std::string& table, const std::vector<std::string>& columns,
               const TableTraits& traits, const BulkLimits& limits);
    // Waits for a statement still with the server and takes the link back. Never throws.
    ~BulkWriter();
    BulkWriter(const BulkWriter&) = delete;
    BulkWriter& operator=(const BulkWriter&) = delete;

    // One row's values, in column order (one per marker, with value forms).
    void addRow(std::span<const db::ParamValue* const> values);
    // Sends what is gathered and waits for every answer; the link is the caller's again. Failures
    // of any statement sent leave here or at the addRow after them.
    void finish();

    const InsertTally& tally() const { return tally_; }

    // After a failure: waits for the statement with the server, if any, and takes the link back
    // without sending more. Never throws.
    void abandon() noexcept { sender_.reset(); }
    // Without transactions, once finished or abandoned: the table's rows as the server's answers
    // (and counts) told them.
    unsigned long long storedRows() const { return stored_; }

private:
    void sendGathered();
    // On the sender:
    void send(db::PreparedInsert& insert);
    void sendRange(db::PreparedInsert& insert, std::size_t first, std::size_t rows);
    void accept(const db::BatchResult& result);
    void refuse(const db::BatchResult& result);
    unsigned long long countStoredRows();
    bool refusedAsTooLarge(std::span<const db::ParamValue* const> values);
    void sendAsText(std::span<const db::ParamValue* const> values);
    void writeTextStatement(std::span<const db::ParamValue* const> values);  // into scratch_
    std::size_t rowStatementBytes(std::span<const db::ParamValue* const> values);

    db::Connection& destination_;  // used on the sender only, while there is one
    std::string table_;
    std::string head_;  // "insert into `T`(`a`,`b`) values ": a row's statement as the text path sends it
    db::ValueForms forms_;
    bool transactional_;
    std::size_t packetBytes_;     // the server's packet limit
    std::size_t statementRows_;   // now: statements start small, so the server starts early
    std::size_t largestRows_;     // and grow up to this
    std::size_t statementBytes_;  // a statement's bound on its values' bytes, well within the packet
    std::size_t largestStatement_;
    std::size_t rowsPerSet_;
    db::PreparedInsert first_;
    db::PreparedInsert second_;  // gathered into while first_ is with the server, and the other way round
    db::PreparedInsert* gathering_;
    unsigned long long stored_ = 0;  // MyISAM: the table's rows as far as this copy knows
    std::string scratch_;
    InsertTally tally_;
    // Last, so that it goes first: the statements are closed on the link once it is back.
    std::optional<LinkSender> sender_;
};

}  // namespace conversion
