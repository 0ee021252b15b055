#pragma once
// Rows of one table gathered into multi-row inserts of bounded size. Each statement runs under the
// server's automatic commit, as a single row's insert would. Only for tables whose engine undoes a
// failed statement whole: then a refused statement has inserted nothing, and its rows are sent
// again one by one, so that exactly the rows a row-by-row copy inserts are inserted, and exactly
// the same rows are refused.

#include <cstddef>
#include <string>
#include <vector>

#include "db/Connection.h"
#include "db/ParamValue.h"

namespace conversion {

struct Refusals {
    int count = 0;
    std::string firstMessage;  // the server's text for the first refused row
};

class MultiRowInsert {
public:
    // head: "insert into `T`(`a`,`b`) values " — the rows follow it.
    MultiRowInsert(db::Connection& connection, std::string head, std::size_t maxStatementBytes);

    // Adds one row from the values bound for it, in column order; sends when the statement is full.
    template <typename Values>
    void addRow(const Values& values) {
        const std::size_t start = statement_.size();
        if (!rowStarts_.empty()) statement_ += ',';
        statement_ += '(';
        bool first = true;
        for (const db::ParamValue* value : values) {
            if (!first) statement_ += ',';
            first = false;
            db::appendLiteral(statement_, *value, connection_);
        }
        statement_ += ')';
        rowStarts_.push_back(start);
        if (statement_.size() >= maxBytes_) flush();
    }

    // Sends what is gathered.
    void flush();

    const Refusals& refusals() const { return refusals_; }

private:
    void sendRowsOneByOne();
    bool send(const std::string& statement);

    db::Connection& connection_;
    std::string head_;
    std::size_t maxBytes_;
    std::string statement_;               // head_ and the rows gathered so far
    std::vector<std::size_t> rowStarts_;  // where each gathered row starts (at its "," after the first)
    std::string single_;                  // one row's statement when resending
    Refusals refusals_;
};

}  // namespace conversion
