#pragma once
// How many rows a table holds, asked on one link: the one way every part of the program counts a
// table (a source table for its counter, a destination table for what a failure left or a lost
// commit did).

#include <optional>
#include <string_view>

namespace db {

class Connection;

// "select count(*) from `table`" on `link`; nothing when the server answers no number. Failures
// leave, of their kind.
std::optional<long long> countRows(Connection& link, std::string_view table);

}  // namespace db
