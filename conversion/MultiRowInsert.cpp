/*
 * Sends rows as multi-row insert statements, keeping one statement in flight on the connection
 * while the next is gathered. Two batches, each starting with the head text, swap roles:
 * sendGathered settles the statement in flight, then starts the gathered one. A statement refused
 * for its row data is tallied as refused if it held one row, or else resent row by row. finish
 * sends and settles the last batch.
 */
#include "conversion/MultiRowInsert.h"

#include <utility>

#include "db/Error.h"

namespace conversion {

MultiRowInsert::MultiRowInsert(db::Connection& connection, std::string head, std::size_t maxStatementBytes)
    : connection_(connection),
      head_(std::move(head)),
      maxBytes_(maxStatementBytes),
      largestStatement_(largestStatement(connection)) {
    for (Batch* batch : {&gathering_, &inFlight_}) {
        batch->text.reserve(maxBytes_);
        batch->text = head_;
    }
}

MultiRowInsert::~MultiRowInsert() {
    if (!hasInFlight_) return;
    try {
        connection_.finishStatement();
    } catch (...) {
        // never throw from a destructor: the run is already ending with another failure
    }
}

void MultiRowInsert::settleInFlight() {
    if (!hasInFlight_) return;
    hasInFlight_ = false;
    bool refused = false;
    try {
        connection_.finishStatement();
    } catch (const db::SqlError& failure) {
        if (!failure.refusesRowData()) throw;
        refused = true;
    }
    if (!refused) {
        tally_.noteWarnings(connection_);
    } else if (inFlight_.rowStarts.size() == 1) {
        tally_.refuse(connection_.lastErrorText());
    } else {
        // several rows: tried again one by one to find which the server refuses
        sendRowsOneByOne(inFlight_);
    }
    // Cutting back to the head leaves this batch empty, ready to gather rows after the next swap.
    inFlight_.text.resize(head_.size());
    inFlight_.rowStarts.clear();
}

void MultiRowInsert::sendGathered() {
    settleInFlight();
    // An empty batch starts no statement, so a finish with no rows sends nothing.
    if (gathering_.rowStarts.empty()) return;
    std::swap(gathering_, inFlight_);
    connection_.startStatement(inFlight_.text);
    hasInFlight_ = true;
}

void MultiRowInsert::finish() {
    sendGathered();
    settleInFlight();
}

void MultiRowInsert::sendRowsOneByOne(const Batch& batch) {
    for (std::size_t i = 0; i < batch.rowStarts.size(); ++i) {
        std::size_t begin = batch.rowStarts[i];
        // Every row's start past the first is the comma before it.
        if (i > 0) ++begin;  // the "," between rows
        const std::size_t end = i + 1 < batch.rowStarts.size() ? batch.rowStarts[i + 1] : batch.text.size();
        single_.assign(head_);
        single_.append(batch.text, begin, end - begin);
        sendRow(connection_, single_, tally_);
    }
}

}  // namespace conversion
