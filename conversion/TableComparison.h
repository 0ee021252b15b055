#pragma once
// Two tables of one destination session compared row by row over the columns a run fills: the
// rows a run would have left (a twin filled by the copy's own path) against the rows the table
// holds. The server compares, so nothing of either table travels but the counts and a few
// examples, and a value compares as the server stored it: bytes for texts, the value for numbers,
// dates and times.

#include <optional>
#include <string>
#include <vector>

#include "db/Connection.h"

namespace conversion {

struct ComparedColumn {
    std::string name;
    // Compared as its stored bytes: a text that a collation calls equal ('a', 'A', 'a ') is not.
    bool asBytes = true;
    // A single-precision float: spelled through a double, so that two floats never share a text.
    bool singleFloat = false;
};

struct TableDifference {
    long long expectedRows = 0;  // what the run would have left
    long long missing = 0;  // expected, not in the table
    long long extra = 0;  // in the table, not expected
    long long different = 0;  // in both by key, with some column that differs (keyed tables only)
    // Up to five examples, in the order of the counts above, each one line.
    std::vector<std::string> examples;

    bool agrees() const { return missing == 0 && extra == 0 && different == 0; }
};

// How many examples a table's difference gives at most.
constexpr int kDifferenceExamples = 5;

// The key rows are matched by: a primary or unique key of the table whose columns are all compared,
// one whose columns may not be NULL first. Without one the rows are compared as wholes, duplicates
// counted; rows with a NULL in a nullable key too, as such a key does not tell them apart.
struct MatchingKey {
    std::vector<std::string> columns;  // none: no key
    bool nullable = false;
};

MatchingKey matchingKey(db::Connection& link, const std::string& table, const std::vector<ComparedColumn>& columns);

// A table's row count and two checksum sums of its rows over the columns: equal for two tables that
// hold the same rows, whatever their order; a row of other values changes them but for one chance
// in about 2^64. Taken on any link to the table's server.
using Fingerprint = std::vector<std::optional<std::string>>;
Fingerprint tableFingerprint(db::Connection& link, const std::string& table,
                             const std::vector<ComparedColumn>& columns);

// expected and actual: tables on `link` with the columns compared; key: see matchingKey.
// actualPrint: the actual table's fingerprint, taken meanwhile on another link; else taken here.
TableDifference compareTables(db::Connection& link, const std::string& expected, const std::string& actual,
                              const std::vector<ComparedColumn>& columns, const MatchingKey& key,
                              const Fingerprint* actualPrint = nullptr);

}  // namespace conversion
