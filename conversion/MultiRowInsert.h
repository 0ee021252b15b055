#pragma once
// Rows of one table gathered into multi-row inserts of bounded size. Only for tables whose engine
// undoes a failed statement whole: then a statement refused for its data has inserted nothing, and
// its rows are sent again one by one, so that exactly the rows a row-by-row copy inserts are
// inserted, exactly the same rows are refused and the same values adjusted. A failure that is no
// refusal (a lost link, no right ...) leaves.
//
// While the server works on one statement the next one is being gathered; statements still reach
// the server one at a time and in row order.

#include <cstddef>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "conversion/InsertTally.h"
#include "db/ParamValue.h"

namespace conversion {

class MultiRowInsert {
public:
    // head: "insert into `T`(`a`,`b`) values " — the rows follow it.
    MultiRowInsert(db::Connection& connection, std::string head, std::size_t maxStatementBytes);
    // Never leaves a statement's answer unread on the link.
    ~MultiRowInsert();
    MultiRowInsert(const MultiRowInsert&) = delete;
    MultiRowInsert& operator=(const MultiRowInsert&) = delete;

    // Adds one row from the values bound for it, in column order. A statement never grows past the
    // bound with a second row: a server refuses a statement longer than it accepts and drops the link.
    // A row too large to go even alone is refused without being sent.
    template <typename Values>
    void addRow(const Values& values) {
        row_.assign(1, '(');
        bool first = true;
        for (const db::ParamValue* value : values) {
            if (!first) row_ += ',';
            first = false;
            db::appendLiteral(row_, *value, connection_);
        }
        row_ += ')';
        if (head_.size() + row_.size() > largestStatement_) {
            tally_.refuse(tooLargeMessage(head_.size() + row_.size(), connection_.maxPacketBytes()));
            return;
        }
        if (!gathering_.rowStarts.empty() && gathering_.text.size() + 1 + row_.size() > maxBytes_) sendGathered();

        Batch& batch = gathering_;
        batch.rowStarts.push_back(batch.text.size());
        if (batch.rowStarts.size() > 1) batch.text += ',';
        batch.text += row_;
    }

    // Sends what is gathered and waits until every row has been answered.
    void finish();

    const InsertTally& tally() const { return tally_; }

private:
    struct Batch {
        std::string text;                   // the head and the rows
        std::vector<std::size_t> rowStarts;  // where each row starts (at its "," after the first)
    };

    void sendGathered();
    void settleInFlight();
    void sendRowsOneByOne(const Batch& batch);

    db::Connection& connection_;
    std::string head_;
    std::size_t maxBytes_;
    std::size_t largestStatement_;
    Batch gathering_;
    Batch inFlight_;
    bool hasInFlight_ = false;
    std::string row_;     // the row being added
    std::string single_;  // one row's statement when sending again
    InsertTally tally_;
};

}  // namespace conversion
