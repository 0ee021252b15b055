#pragma once
// A refused statement into a table without transactions (MyISAM) keeps the rows before the refused
// one, and the table's count tells how many: the count after it less the rows the copy knew of
// before it. That holds while nobody else writes the table, which a LOCK TABLES makes sure of; a
// run whose user may not lock tables has only its named lock, which keeps other runs out but not
// other programs. A count that cannot come from the statement ends the table, saying so.

#include <cstddef>
#include <string>

namespace conversion {

// The rows of a refused statement of `statementRows` rows that the table kept: those of its first
// `accepted` (sets the server took before the refusal) and those before its refused row, so fewer
// than statementRows. before: the table's rows before the statement, as far as the copy knows;
// now: its count after it. Throws db::Error naming the table and both counts when now is out of
// [before + accepted, before + statementRows - 1].
std::size_t keptRows(const std::string& table, unsigned long long before, unsigned long long now,
                     unsigned long long accepted, std::size_t statementRows);

}  // namespace conversion
