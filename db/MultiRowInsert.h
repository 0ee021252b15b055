#pragma once
// The multi-row path of a prepared insert, which every MySQL server takes: "values (?,?),(?,?),..."
// with one parameter per value, prepared for the exact number of rows sent and kept for the next
// time that number comes. Each statement is bound once to where the insert keeps its gathered
// values and refilled from batch to batch, so its parameters' types go to the server only when
// they change. For db/ only.

#include <mysql.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/GatheredRows.h"
#include "db/InsertLink.h"
#include "db/InsertText.h"
#include "db/PreparedInsert.h"

namespace db {

class MultiRowInsert {
public:
    // Works out the most rows a statement may carry (its parameters, the server's packet) and
    // prepares the statement for one row.
    MultiRowInsert(const InsertLink& link, std::string_view table, const std::vector<std::string>& columns,
                   const ValueForms& forms, std::size_t markers);
    // Like like, with statements of its own, prepared as they are needed.
    MultiRowInsert(const MultiRowInsert& like);
    MultiRowInsert& operator=(const MultiRowInsert&) = delete;

    std::size_t largestRows() const { return largestRows_; }
    // How many rows the gathered arrays should keep room for.
    std::size_t reservedRows() const;
    void prepareAhead(const InsertLink& link, std::size_t rows);

    // Binds the gathered rows, laid out already, where they stay from batch to batch.
    void layOut(GatheredRows& gathered);
    // Rows [first, first + count) as statements of at most largestRows rows, in order, up to the
    // first one refused.
    BatchResult execute(const InsertLink& link, GatheredRows& gathered, std::size_t first, std::size_t count);

private:
    // A statement prepared for one number of rows.
    struct SizedStatement {
        std::size_t rows = 0;
        StatementHandle statement;
        std::uint64_t lastUse = 0;
        std::uint64_t boundLayout = 0;  // the insert's layout it was bound to last (0: none)
        std::size_t boundFirst = 0;     // from which gathered row
    };
    // A column's place in the text area, and the class its parameters are bound as (kept while a
    // batch is all NULL).
    struct ColumnRoom {
        BindClass boundClass = BindClass::Null;
        std::size_t textRoom = 0;
        std::size_t textOffset = 0;
    };

    SizedStatement& statementFor(const InsertLink& link, std::size_t rows);
    void layOutTexts(GatheredRows& gathered);
    void bindValues(GatheredRows& gathered);

    std::string table_;
    std::vector<std::string> columnNames_;
    ValueForms forms_;
    std::size_t largestRows_ = 1;
    // The statements, each bound to this insert's gathered values. These stay at the same addresses
    // from batch to batch (see layOutTexts), so a statement is bound again only when a parameter's
    // type or place changes, which bumps the layout: binding makes the next execution send every
    // parameter's type, and the server set each one up anew.
    std::vector<SizedStatement> sized_;
    std::uint64_t uses_ = 0;
    std::uint64_t layout_ = 1;
    std::vector<ColumnRoom> rooms_;
    std::vector<char> textArea_;  // row r's text of a column at r * textRowRoom_ + its textOffset
    std::size_t textRowRoom_ = 0;
    bool textsInArea_ = false;    // this batch's texts are in the area (else where gathered)
    std::vector<MYSQL_BIND> binds_;
};

}  // namespace db
