#include "conversion/BulkWriter.h"

#include <bit>

#include "conversion/KeptRows.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "db/RowCount.h"
#include "db/InsertText.h"

namespace conversion {

namespace {

// Room a bound value takes in the statement besides its bytes (length, indicator, type).
constexpr std::size_t kValueOverhead = 16;

// MyISAM writes fast only with many rows per array element; a table with fewer rows than one
// element is spared preparing statements it would never fill.
std::size_t rowsPerSetFor(const TableTraits& traits, const BulkLimits& limits) {
    if (traits.transactional || traits.rows < static_cast<long long>(limits.rowsPerSet)) return 1;
    return std::max<std::size_t>(1, limits.rowsPerSet);
}

}  // namespace

BulkWriter::BulkWriter(db::Connection& destination, const std::string& table, const std::vector<std::string>& columns,
                       const TableTraits& traits, const BulkLimits& limits)
    : destination_(destination),
      table_(table),
      head_(db::insertHead(table, columns)),
      forms_(traits.valueForms),
      transactional_(traits.transactional),
      packetBytes_(destination.maxPacketBytes()),
      largestStatement_(largestStatement(destination)),
      rowsPerSet_(rowsPerSetFor(traits, limits)),
      first_(destination, table, columns, rowsPerSet_, traits.columnTypes, limits.path, traits.valueForms),
      second_(first_, db::PreparedInsert::Shared{}),
      gathering_(&first_) {
    largestRows_ = std::max<std::size_t>(1, limits.statementRows);
    if (!transactional_) largestRows_ = (largestRows_ + rowsPerSet_ - 1) / rowsPerSet_ * rowsPerSet_;
    // Multi-row statements are bounded by their parameters and their text; on InnoDB still of
    // 2^k - 1 rows, as every statement there is sent whole or in such parts.
    if (first_.largestStatementRows() < largestRows_) {
        largestRows_ = first_.largestStatementRows();
        if (transactional_) largestRows_ = std::bit_floor(largestRows_ + 1) - 1;
    }
    // 511 rows first, then 1023, 2047 ...: all 2^k - 1, so InnoDB's ids stay consecutive.
    statementRows_ = std::min<std::size_t>(largestRows_, transactional_ ? 511 : 8 * rowsPerSet_);
    // Half the packet at most: a statement never comes near what the server accepts.
    statementBytes_ = std::max<std::size_t>(std::min(packetBytes_ / 2, limits.statementBytes), 4096);

    if (!transactional_) stored_ = countStoredRows();
    sender_.emplace(destination_);
    // A big table's first statements are prepared while its first rows are gathered.
    if (first_.multiRow() && traits.rows >= static_cast<long long>(statementRows_))
        sender_->handIn([this, first = statementRows_, largest = largestRows_](db::Connection&) {
            for (db::PreparedInsert* insert : {&first_, &second_}) {
                insert->prepareAhead(first);
                insert->prepareAhead(largest);
            }
        });
}

BulkWriter::~BulkWriter() { sender_.reset(); }

std::size_t BulkWriter::rowStatementBytes(std::span<const db::ParamValue* const> values) {
    // An upper bound first: a text's literal is at most twice its bytes and two quotes.
    std::size_t bound = head_.size() + 2;
    for (const std::string& form : forms_) bound += form.size() + 1;
    for (const db::ParamValue* value : values) bound += 2 * value->text.size() + 32;
    if (bound <= largestStatement_) return bound;
    // Near the limit: the statement exactly as the text path writes it, which decides.
    writeTextStatement(values);
    return scratch_.size();
}

void BulkWriter::writeTextStatement(std::span<const db::ParamValue* const> values) {
    scratch_.assign(head_);
    db::appendValueList(scratch_, values, destination_, forms_);
}

bool BulkWriter::refusedAsTooLarge(std::span<const db::ParamValue* const> values) {
    const std::size_t statementBytes = rowStatementBytes(values);
    if (statementBytes <= largestStatement_) return false;
    tally_.refuse(tooLargeMessage(statementBytes, packetBytes_));
    return true;
}

void BulkWriter::addRow(std::span<const db::ParamValue* const> values) {
    std::size_t rowBytes = 0;
    for (const db::ParamValue* value : values) rowBytes += value->text.size() + kValueOverhead;
    if (gathering_->rowCount() > 0 && gathering_->gatheredBytes() + gathering_->rowCount() * values.size() * kValueOverhead + rowBytes > statementBytes_)
        sendGathered();

    const bool large = rowBytes > statementBytes_ / 4;
    if (large) {
        // A large row: the one insert per row would be refused unsent when too large for the
        // server, and so it is here, after every row before it has had its answer.
        sendGathered();
        bool tooLarge = false;
        sender_->run([&](db::Connection&) { tooLarge = refusedAsTooLarge(values); });
        if (tooLarge) return;
    }

    auto added = gathering_->addRow(values);
    if (added == db::PreparedInsert::Add::SendFirst) {
        sendGathered();
        added = gathering_->addRow(values);
    }
    if (added == db::PreparedInsert::Add::NotBindable) {
        sendGathered();
        sender_->run([&](db::Connection&) { sendAsText(values); });
        return;
    }
    if (large) {
        // A large row travels alone and is answered before the next is gathered: no second
        // statement of large rows waits beside it.
        sendGathered();
        sender_->wait();
        return;
    }
    if (gathering_->rowCount() >= statementRows_) sendGathered();
}

void BulkWriter::sendAsText(std::span<const db::ParamValue* const> values) {
    writeTextStatement(values);
    sendRow(destination_, scratch_, tally_);
    if (!transactional_) stored_ = countStoredRows();
}

void BulkWriter::sendGathered() {
    if (gathering_->rowCount() == 0) return;
    // Taken once the other statement is answered, which is then gathered into again.
    db::PreparedInsert* sending = gathering_;
    sending->prepareToSend();
    sender_->handIn([this, sending](db::Connection&) { send(*sending); });
    gathering_ = gathering_ == &first_ ? &second_ : &first_;
    statementRows_ = std::min(largestRows_, transactional_ ? statementRows_ * 2 + 1 : statementRows_ * 2);
}

void BulkWriter::finish() {
    if (gathering_->rowCount() > 0) {
        db::PreparedInsert* last = gathering_;
        last->prepareToSend();
        sender_->handIn([this, last](db::Connection&) { send(*last); });
    }
    sender_->close();
}

void BulkWriter::send(db::PreparedInsert& insert) {
    std::size_t first = 0;
    std::size_t left = insert.rowCount();
    while (left > 0) {
        std::size_t rows = left;
        if (transactional_) {
            rows = 1;
            while (rows * 2 + 1 <= left) rows = rows * 2 + 1;
        }
        sendRange(insert, first, rows);
        first += rows;
        left -= rows;
    }
    insert.clear();
}

unsigned long long BulkWriter::countStoredRows() {
    return static_cast<unsigned long long>(db::countRows(destination_, table_).value_or(0));
}

void BulkWriter::accept(const db::BatchResult& result) {
    if (!result.firstWarning.empty())
        tally_.addWarnings(result.warnings, result.firstWarning);
    else
        tally_.addWarnings(result.warnings, destination_);
    stored_ += result.affectedRows;
}

// A refusal of the statement itself, rather than of a row's data, ends the run.
void BulkWriter::refuse(const db::BatchResult& result) {
    if (!result.refusal->refusesRowData()) throw *result.refusal;
    tally_.refuse(result.refusal->serverText());
}

void BulkWriter::sendRange(db::PreparedInsert& insert, std::size_t first, std::size_t rows) {
    while (rows > 0) {
        const db::BatchResult result = insert.execute(first, rows);
        if (result.accepted()) {
            accept(result);
            return;
        }
        if (rows == 1) {
            refuse(result);
            return;
        }
        if (!result.refusal->refusesRowData()) throw *result.refusal;
        if (transactional_) {
            // Nothing of it stayed: each half again, in row order, down to single rows, which get
            // their own answers. A few refusals cost a few statements, not one per row.
            const std::size_t half = rows / 2;
            sendRange(insert, first, half);
            sendRange(insert, first + half, rows - half);
            return;
        }
        // MyISAM kept the rows before the refused one: those of a statement of whole sets the
        // server took before it (with their warnings in the result), and those of the refused
        // statement before its bad row, whose warnings are the ones that name them. The table's
        // count says how many there are.
        const auto warnings = destination_.textRows("show warnings");
        const unsigned long long stored = countStoredRows();
        const std::size_t kept = keptRows(table_, stored_, stored, result.affectedRows, rows);
        const unsigned long long keptByRefused = kept - std::min<unsigned long long>(kept, result.affectedRows);
        // The link's warnings are the refused statement's: the accepted one's first came with the result.
        tally_.addWarnings(result.warnings, result.firstWarning);
        unsigned long long keptWarnings = 0;
        std::string firstKeptWarning;
        for (const auto& warning : warnings) {
            if (warning.size() < 3 || !warning[0] || !warning[2] || *warning[0] == "Error") continue;
            const unsigned long long row = warningRow(*warning[2]);
            if (row == 0 || row > keptByRefused) continue;
            if (keptWarnings++ == 0) firstKeptWarning = *warning[2];
        }
        tally_.addWarnings(keptWarnings, firstKeptWarning);
        stored_ = stored;
        const db::BatchResult alone = insert.executeRow(first + kept);
        if (alone.accepted()) accept(alone);
        else refuse(alone);
        first += kept + 1;
        rows -= kept + 1;
    }
}

}  // namespace conversion
