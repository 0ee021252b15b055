#pragma once
// The rows a prepared insert gathers, kept column by column the way the client library reads a
// parameter's values: an indicator, a length and a slot per row, the texts back to back in one
// store. Both ways of sending (db/ArrayInsert.h, db/MultiRowInsert.h) read them. For db/ only.

#include <mysql.h>

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "db/ParamBinding.h"
#include "db/PreparedInsert.h"

namespace db {

// One column's values for the gathered rows. A slot holds an integer, a double's bits, a packed
// date-time, or where a text starts in the shared byte store.
struct GatheredColumn {
    ColumnType type = ColumnType::Other;    // which values may go as what they stand for
    BindClass bindClass = BindClass::Null;  // of its non-NULL values; Null while all are NULL
    std::vector<char> indicators;
    std::vector<unsigned long> lengths;
    std::vector<std::uint64_t> slots;
    // Filled by layOut: what the client library reads.
    std::vector<char*> texts;
    std::vector<double> reals;
    std::vector<MYSQL_TIME> times;
    std::vector<MYSQL_TIME*> timePointers;  // the client library reads date-times through pointers
};

// Whether values of the class travel as texts (bytes with a length).
bool isText(BindClass bindClass);
// The buffer type (and signedness) a parameter of the class is bound as.
void setBufferType(MYSQL_BIND& bind, BindClass bindClass);

struct GatheredRows {
    std::vector<GatheredColumn> columns;  // one per marker
    std::string bytes;                    // every gathered text, back to back
    std::size_t rows = 0;

    // `count` columns of the given types (Other where none is given); room kept for reserveRows
    // rows, so that the arrays of up to that many stay where they are from batch to batch.
    void setUp(std::size_t count, const std::vector<ColumnType>& types, std::size_t reserveRows);
    // values: one per column; their bytes are copied. See PreparedInsert::addRow.
    PreparedInsert::Add add(std::span<const ParamValue* const> values);
    // The texts, floating values and date-times of the gathered rows laid out for the client library.
    void layOut();
    void clear();

private:
    std::vector<BoundValue> bound_;  // the row being added
};

}  // namespace db
