#include "conversion/MultiRowInsert.h"

namespace conversion {

MultiRowInsert::MultiRowInsert(db::Connection& connection, std::string head, std::size_t maxStatementBytes)
    : connection_(connection), head_(std::move(head)), maxBytes_(maxStatementBytes) {
    statement_.reserve(maxBytes_ + maxBytes_ / 4);
    statement_ = head_;
}

bool MultiRowInsert::send(const std::string& statement) {
    try {
        connection_.executeStatement(statement);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

void MultiRowInsert::flush() {
    if (rowStarts_.empty()) return;
    if (rowStarts_.size() == 1 || !send(statement_)) sendRowsOneByOne();
    statement_.resize(head_.size());
    rowStarts_.clear();
}

void MultiRowInsert::sendRowsOneByOne() {
    for (std::size_t i = 0; i < rowStarts_.size(); ++i) {
        std::size_t begin = rowStarts_[i];
        if (i > 0) ++begin;  // the "," between rows
        const std::size_t end = i + 1 < rowStarts_.size() ? rowStarts_[i + 1] : statement_.size();
        single_.assign(head_);
        single_.append(statement_, begin, end - begin);
        if (!send(single_) && refusals_.count++ == 0) refusals_.firstMessage = connection_.lastErrorText();
    }
}

}  // namespace conversion
