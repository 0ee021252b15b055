#pragma once
// The array path of a prepared insert, where the server offers MariaDB's bulk operations: one
// statement whose parameters are bound to arrays of the gathered rows' values. With rowsPerSet > 1
// a second statement takes that many rows per array element ("values (?,?),(?,?),..."), which
// MyISAM writes several times faster. For db/ only.

#include <mysql.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/GatheredRows.h"
#include "db/InsertLink.h"
#include "db/InsertText.h"
#include "db/PreparedInsert.h"

namespace db {

class ArrayInsert {
public:
    // Prepares the statements on the link; rowsPerSet is held to what a statement's parameters allow.
    ArrayInsert(const InsertLink& link, std::string_view table, const std::vector<std::string>& columns,
                std::size_t rowsPerSet, const ValueForms& forms, std::size_t markers);
    // Shares like's statements: the two may be sent one after the other, never at once.
    ArrayInsert(const ArrayInsert& like);
    ArrayInsert& operator=(const ArrayInsert&) = delete;

    // Sends gathered rows [first, first + count), laid out already: the whole sets as one statement
    // and the rows left over as a second.
    BatchResult execute(const InsertLink& link, GatheredRows& gathered, std::size_t first, std::size_t count);

private:
    // What the client library reads for one parameter of the statement with several rows per set:
    // every set's value of that row and column, gathered from the columns.
    struct SetArrays {
        std::vector<char*> texts;
        std::vector<MYSQL_TIME*> timePointers;
        std::vector<unsigned long> lengths;
        std::vector<char> indicators;
        std::vector<std::uint64_t> slots;
        std::vector<double> reals;
    };
    struct Statements {
        StatementHandle single;  // one value list
        StatementHandle sets;    // rowsPerSet value lists
    };

    void bindRows(GatheredRows& gathered, std::size_t first);
    void bindSets(GatheredRows& gathered, std::size_t first, std::size_t count);
    BatchResult run(const InsertLink& link, MYSQL_STMT* statement, std::size_t elements);

    std::shared_ptr<Statements> statements_;
    std::size_t rowsPerSet_;
    std::vector<MYSQL_BIND> binds_;
    std::vector<SetArrays> setArrays_;  // rowsPerSet x columns
};

}  // namespace db
