#pragma once
// An insert prepared once per table, "insert into `T`(`a`,`b`) values (?,?)", that gathers rows
// column by column (db/GatheredRows.h) and sends any run of them as one statement. Each value goes
// the way its literal would in the text path (see ParamBinding.h), bytes with explicit lengths.
// The rows travel one of two ways, chosen from what the server told the client library at login:
//
// - Array binding, where the server offers it (MariaDB's bulk operations; db/ArrayInsert.h): one
//   statement, its parameters bound to arrays of the rows' values. Rows may also travel several to
//   an array element ("values (?,?),(?,?),..."): MyISAM caches its writes only for statements of
//   many rows, and is several times faster so. The auto-increment values InnoDB hands out then
//   leave gaps, so there one row per element is the rule.
// - Multi-row statements, which every MySQL server takes (db/MultiRowInsert.h): "values
//   (?,?),(?,?),..." with one value per parameter, prepared for the exact number of rows sent and
//   kept for the next time that number comes (the copy sends mostly 2^k - 1 rows). A statement has
//   at most 65535 parameters (here 8191, which the server executes faster) and must fit the
//   server's packet, which bounds its rows (largestStatementRows). Each statement is bound once to
//   where this insert keeps its gathered values and refilled from batch to batch, so its
//   parameters' types go to the server only when they change.
//
// What a refused statement leaves depends on the engine: a transactional table keeps none of its
// rows, MyISAM keeps the rows before the refused one. A refusal names the first refused row's
// fault, but a message that counts rows ("at row 7") counts the statement's rows: a row sent alone
// gets the message it gets on its own.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/Error.h"
#include "db/InsertText.h"
#include "db/ParamBinding.h"
#include "db/ParamValue.h"

namespace db {

class Connection;

struct BatchResult {
    // The server's failure when it refused a statement (its number, SQLSTATE and text, the link's
    // side); none when every statement was accepted.
    std::optional<SqlError> refusal;
    bool accepted() const { return !refusal; }
    // The rows inserted and the server's warning count: of the whole run when accepted; when
    // refused, of the statement accepted before the refused one in the same run, if any.
    std::uint64_t affectedRows = 0;
    unsigned warnings = 0;
    // The first of those warnings' text when a statement with warnings was followed by another one
    // (the link then tells only the last statement's warnings); empty otherwise.
    std::string firstWarning;
};

enum class InsertPath {
    Offered,   // array binding where the server offers it, multi-row statements elsewhere
    MultiRow,  // multi-row statements whatever the server offers
};

class PreparedInsert {
public:
    // Prepares the statement on connection's link (connecting first); on the array path with
    // rowsPerSet > 1 a second one with that many value lists (the multi-row path ignores
    // rowsPerSet). columnTypes: the columns' types, as far as some values may travel as what they
    // stand for (see ParamBinding.h); all Other when empty. A statement the server will not prepare
    // (no such table or column) throws db::Error "Erro SQL: <server text>"; so does an empty column
    // list, which has nothing to bind. forms: how each column's value stands in a value list (see
    // db/InsertText.h); a row then takes one value per marker, and columnTypes go per marker.
    PreparedInsert(Connection& connection, std::string_view table, const std::vector<std::string>& columns,
                   std::size_t rowsPerSet = 1, const std::vector<ColumnType>& columnTypes = {},
                   InsertPath path = InsertPath::Offered, const ValueForms& forms = {});
    // A second insert of like's table on like's link, gathering rows of its own. Nothing is
    // prepared here, so the link need not be the caller's: on the array path it shares like's
    // statements (the two may be sent one after the other, never at once), on the multi-row path
    // it prepares its own as it needs them.
    struct Shared {};
    PreparedInsert(const PreparedInsert& like, Shared);
    ~PreparedInsert();
    PreparedInsert(const PreparedInsert&) = delete;
    PreparedInsert& operator=(const PreparedInsert&) = delete;

    bool multiRow() const;  // the rows travel as multi-row statements
    // On the multi-row path, prepares the statement for `rows` rows (at most largestStatementRows)
    // now, so that the first statement of that size does not wait for it: a big table's first
    // statement, while its first rows are still on their way. Nothing on the array path. Touches
    // the statements only, never the gathered rows: the link's owner may call it while another
    // thread gathers rows into this insert.
    void prepareAhead(std::size_t rows);
    // The most rows execute sends as one statement; more go as several, in order, up to the first
    // refused one. No bound on the array path.
    std::size_t largestStatementRows() const;

    std::size_t rowCount() const;       // rows gathered since the last clear
    std::size_t gatheredBytes() const;  // their texts' bytes, to bound a statement's size

    enum class Add {
        Added,
        SendFirst,    // a value would travel unlike the gathered ones of its column: send those first
        NotBindable,  // a value no parameter can carry as its literal would (NAN, INF): nothing added
    };
    // values: one per column (per marker, with forms), in column order; their bytes are copied.
    Add addRow(std::span<const ParamValue* const> values);

    // Lays out what the client library reads for the rows gathered so far, which execute does
    // itself otherwise: the thread that gathers calls it before handing the rows to the link's
    // owner, so that the server does not wait on it. Touches no link.
    void prepareToSend();

    // Sends gathered rows [first, first + count) as one statement; with several rows per set, the
    // whole sets as one statement and the rows left over as a second; on the multi-row path, more
    // than largestStatementRows() as several. A refusal comes back as a result; a broken link or a
    // misuse of the client library throws db::Error.
    BatchResult execute(std::size_t first, std::size_t count);
    BatchResult executeAll() { return execute(0, rowCount()); }
    BatchResult executeRow(std::size_t row) { return execute(row, 1); }

    void clear();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace db
