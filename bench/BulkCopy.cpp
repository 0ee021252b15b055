/*
 * Copies one table by streaming the source's rows in batches, binding each row column by column
 * and gathering the rows into array-bound inserts on the destination. The destination's columns
 * are matched to the source's fields by name. A statement is sent once it holds statementRows
 * rows. With overlap, two PreparedInsert buffers take turns: one is sent on another thread while
 * the next one fills, and at most one send runs at a time. Sender keeps the figures and sends a
 * refused statement again to find the rows that fail. A table that is not InnoDB stays
 * write-locked from before the first count until the end, and it is unlocked on an exception as
 * well.
 */
#include "bench/BulkCopy.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <optional>
#include <vector>

#include "conversion/ColumnRules.h"
#include "conversion/InsertStatement.h"
#include "db/Field.h"
#include "db/FieldKind.h"
#include "db/Identifier.h"
#include "db/PreparedInsert.h"
#include "db/Query.h"
#include "db/RowStream.h"
#include "values/Text.h"

namespace prototype {

namespace {

// One destination column. sourceField is the index into the stream's field names; when it is -1,
// the column is bound with no field.
struct ColumnBinding {
    std::string name;
    conversion::DestinationKind kind;
    bool numberColumn;
    int sourceField;  // -1: the source lacks it
};

// An exact match wins over a case-insensitive one, so with fields "Nome" and "nome", looking up
// "nome" gives the second. Within each pass, the first match is taken.
int indexOf(const std::vector<std::string>& names, const std::string& name) {
    for (std::size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return static_cast<int>(i);
    for (std::size_t i = 0; i < names.size(); ++i)
        if (values::equalsIgnoringCase(names[i], name)) return static_cast<int>(i);
    return -1;
}

// storedRows_ is the number of rows the table is known to hold. Only the path for tables that are
// not InnoDB reads it.
class Sender {
public:
    Sender(db::Connection& destination, const std::string& table, bool transactional)
        : destination_(destination), table_(table), transactional_(transactional) {
        // The starting count is the base from which later counts show how many rows a refused
        // statement left behind.
        if (!transactional_) storedRows_ = count();
    }

    // Sends the gathered rows and clears insert; runs on the writer's thread. On InnoDB a statement
    // takes auto-increment values in runs of 1, 2, 4, ...: only statements of 2^k - 1 rows use all
    // they take, so any other count (the table's last rows) goes as several such statements.
    void send(db::PreparedInsert& insert) {
        // Example for InnoDB with 10 rows: rows grows 1, 3, 7 (15 would exceed 10), so 7 rows go
        // first and then the remaining 3, in two statements. 8191 rows (2^13 - 1) go as one
        // statement. Other engines send all the rows at once.
        std::size_t first = 0;
        std::size_t left = insert.rowCount();
        while (left > 0) {
            std::size_t rows = left;
            if (transactional_) {
                rows = 1;
                while (rows * 2 + 1 <= left) rows = rows * 2 + 1;
            }
            // Only first tries are counted; the statements sent again inside sendRange are not.
            ++figures.statements;
            sendRange(insert, first, rows);
            first += rows;
            left -= rows;
        }
        // Cleared after every range has been sent, so the buffer can gather again.
        insert.clear();
    }

    // A row no parameter carries as its literal: the text path, as the row-by-row copy sends it.
    void sendLiteral(const std::string& statement) {
        try {
            destination_.executeStatement(statement);
            ++figures.rows;
            ++storedRows_;
            // Warnings are read from the same session right after the insert. An exception from
            // either call is counted as one refusal with the connection's last error text.
            figures.warnings += std::stoull(*destination_.textRows("show count(*) warnings")[0][0]);
        } catch (const std::exception&) {
            refuse(destination_.lastErrorText());
        }
    }

    BulkCopyFigures figures;

private:
    std::uint64_t count() {
        return std::stoull(*destination_.textRows("select count(*) from " + db::quoteIdentifier(table_))[0][0]);
    }

    void refuse(const std::string& message) {
        // Only the first message is kept; later refusals just add to the count.
        if (figures.refused++ == 0) figures.firstRefusal = message;
    }

    void accept(const db::BatchResult& result) {
        figures.rows += result.affectedRows;
        figures.warnings += result.warnings;
        storedRows_ += result.affectedRows;
    }

    // Sends the rows first to first + rows - 1 and loops only on the path for tables that are not
    // InnoDB, where each pass removes the kept rows and the refused row.
    void sendRange(db::PreparedInsert& insert, std::size_t first, std::size_t rows) {
        while (rows > 0) {
            const db::BatchResult result = insert.execute(first, rows);
            if (result.accepted) {
                accept(result);
                return;
            }
            // A single refused row is counted and then given up on.
            if (rows == 1) {
                refuse(result.message);
                return;
            }
            if (transactional_) {
                // Nothing of it stayed: each half again, in row order, down to single rows, which
                // get their own results. A few refusals cost a few statements, not one per row.
                const std::size_t half = rows / 2;
                sendRange(insert, first, half);
                sendRange(insert, first + half, rows - half);
                return;
            }
            // The rows before the refused one stayed; under the table lock the count says how many.
            // Their warnings are not reported by the refused statement: the prototype counts none.
            const std::uint64_t stored = count();
            const std::size_t kept = static_cast<std::size_t>(stored - storedRows_);
            figures.rows += kept;
            storedRows_ = stored;
            const db::BatchResult alone = insert.executeRow(first + kept);
            if (alone.accepted) accept(alone);
            else refuse(alone.message);
            first += kept + 1;
            rows -= kept + 1;
        }
    }

    db::Connection& destination_;
    std::string table_;
    bool transactional_;
    std::uint64_t storedRows_ = 0;
};

}  // namespace

BulkCopyFigures bulkCopyTable(db::Connection& source, db::Connection& destination, const std::string& table,
                              const BulkCopyOptions& options) {
    // The destination's layout decides the columns, as in the row-by-row copy.
    std::vector<ColumnBinding> columns;
    // Field 0 of each row is the column name and field 1 is its type. Only the columns takesPart
    // accepts are copied.
    for (const auto& row : destination.textRows("show fields from " + db::quoteIdentifier(table))) {
        const std::string name = row.at(0).value_or("");
        const std::string type = row.at(1).value_or("");
        if (conversion::takesPart(name))
            columns.push_back({name, conversion::destinationKind(type), conversion::takesNumberText(type), -1});
    }
    // The binary comparison matches the table name case for case. With no row, or a NULL engine,
    // the table takes the path for tables that are not InnoDB.
    const auto engine = destination.textRows(
        "select engine from information_schema.tables where table_schema = database() and binary table_name = '" +
        destination.escape(table) + "'");
    const bool transactional = !engine.empty() && engine[0][0] && values::lowercase(*engine[0][0]) == "innodb";

    db::RowStream::Limits limits;
    limits.rowsPerBatch = options.readRows;
    limits.batchesAhead = options.readAhead;
    db::RowStream stream(source, limits);
    stream.open("select * from " + db::quoteIdentifier(table));
    // kinds and fieldNames are indexed alike, by the source field's position.
    const std::vector<db::FieldKind> kinds = db::resolveFieldKinds(source, stream.fieldOrigins());
    const std::vector<std::string>& fieldNames = stream.fieldNames();
    for (ColumnBinding& column : columns) column.sourceField = indexOf(fieldNames, column.name);

    // The "controle" rule of "pontos": an empty mark becomes "O", a "*" becomes "I".
    int controleColumn = -1;
    int controleField = -1;
    if (values::lowercase(table) == "pontos") {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (values::equalsIgnoringCase(columns[i].name, "controle")) controleColumn = static_cast<int>(i);
        controleField = indexOf(fieldNames, "controle");
    }

    std::vector<db::Param> params;
    std::vector<std::string> names;
    for (const ColumnBinding& column : columns) {
        params.emplace_back("p" + column.name);
        names.push_back(column.name);
    }
    // Built only after params is complete, because these pointers go into the params' own storage,
    // and growing params afterwards could move it.
    std::vector<const db::ParamValue*> values;
    for (const db::Param& param : params) values.push_back(&param.value());

    // The lock comes before Sender is built, so its starting count is taken under the lock.
    if (!transactional) destination.executeStatement("lock tables " + db::quoteIdentifier(table) + " write");
    Sender sender(destination, table, transactional);
    // MyISAM caches its writes only for statements of many rows; InnoDB's auto-increment values
    // stay without gaps only with one row per element and 2^k - 1 rows per statement.
    const std::size_t rowsPerSet = transactional ? 1 : std::max<std::size_t>(1, options.rowsPerSet);
    // Rounded up to a whole number of sets: with 8191 and 64, (8191 + 63) / 64 = 128 sets, so 8192
    // rows.
    const std::size_t statementRows = (options.statementRows + rowsPerSet - 1) / rowsPerSet * rowsPerSet;
    db::PreparedInsert first(destination, table, names, rowsPerSet);
    std::optional<db::PreparedInsert> second;
    if (options.overlap) second.emplace(destination, table, names, rowsPerSet);
    db::PreparedInsert* gathering = &first;
    std::future<void> inFlight;

    using Clock = std::chrono::steady_clock;
    double waitingForServer = 0;
    double waitingForSource = 0;
    // Waits for the send in progress, adds the wait to the server time and, through get(),
    // rethrows any exception from the sending thread.
    auto settle = [&] {
        if (!inFlight.valid()) return;
        const auto start = Clock::now();
        inFlight.get();
        waitingForServer += std::chrono::duration<double>(Clock::now() - start).count();
    };
    auto nextBatch = [&] {
        const auto start = Clock::now();
        auto batch = stream.next();
        waitingForSource += std::chrono::duration<double>(Clock::now() - start).count();
        return batch;
    };
    // Without overlap, the rows are sent on this thread. With overlap, settle comes first, so the
    // buffer being switched to is idle and already cleared by its own send.
    auto sendGathered = [&] {
        if (gathering->rowCount() == 0) return;
        if (!options.overlap) {
            sender.send(*gathering);
            return;
        }
        settle();
        db::PreparedInsert* sending = gathering;
        // The thread keeps a reference to sender; the main thread only uses sender again after
        // settle.
        inFlight = std::async(std::launch::async, [&sender, sending] { sender.send(*sending); });
        gathering = gathering == &first ? &*second : &first;
    };

    try {
        while (auto batch = nextBatch()) {
            for (std::size_t r = 0; r < batch->rowCount(); ++r) {
                for (std::size_t c = 0; c < columns.size(); ++c) {
                    const ColumnBinding& column = columns[c];
                    // A column the source lacks is bound with a null field.
                    if (column.sourceField < 0) {
                        conversion::bindColumnValue(column.kind, nullptr, params[c], column.numberColumn);
                        continue;
                    }
                    const auto index = static_cast<std::size_t>(column.sourceField);
                    const db::FieldBytes bytes = batch->field(r, index);
                    const db::Field field(fieldNames[index], kinds[index], bytes.data, bytes.length);
                    conversion::bindColumnValue(column.kind, &field, params[c], column.numberColumn);
                }
                if (controleColumn >= 0 && controleField >= 0) {
                    const auto index = static_cast<std::size_t>(controleField);
                    const db::FieldBytes bytes = batch->field(r, index);
                    const std::string mark =
                        db::Field(fieldNames[index], kinds[index], bytes.data, bytes.length).asText();
                    // The override runs after the normal binding; any mark other than these two
                    // keeps the bound value.
                    if (mark.empty()) params[static_cast<std::size_t>(controleColumn)].setText("O");
                    else if (mark == "*") params[static_cast<std::size_t>(controleColumn)].setText("I");
                }

                auto added = gathering->addRow(values);
                // When the buffer must be sent before it can take this row, it is sent and the row
                // is added once more.
                if (added == db::PreparedInsert::Add::SendFirst) {
                    sendGathered();
                    added = gathering->addRow(values);
                }
                if (added == db::PreparedInsert::Add::NotBindable) {
                    // The rows gathered so far are sent and waited for first, so the literal
                    // insert reaches the table after them, in row order.
                    sendGathered();
                    settle();
                    std::string statement = "insert into " + db::quoteIdentifier(table) + "(";
                    for (std::size_t c = 0; c < names.size(); ++c)
                        statement += (c ? "," : "") + db::quoteIdentifier(names[c]);
                    statement += ") values (";
                    for (std::size_t c = 0; c < values.size(); ++c) {
                        if (c) statement += ',';
                        db::appendLiteral(statement, *values[c], destination);
                    }
                    sender.sendLiteral(statement + ")");
                } else if (gathering->rowCount() >= statementRows) {
                    sendGathered();
                }
            }
            // The batch goes back to the stream once all its rows are bound.
            stream.recycle(std::move(batch));
        }
        // Sends the last, partly filled statement and waits for it before the figures are read.
        sendGathered();
        settle();
    } catch (...) {
        // Waits for the sending thread, which still refers to sender and the buffers on this
        // stack, then unlocks and rethrows.
        if (inFlight.valid()) inFlight.wait();
        if (!transactional) destination.executeStatement("unlock tables");
        throw;
    }
    if (!transactional) destination.executeStatement("unlock tables");
    // The two waits are kept in locals and copied in only here, after every send has finished.
    sender.figures.waitingForServer = waitingForServer;
    sender.figures.waitingForSource = waitingForSource;
    return sender.figures;
}

}  // namespace prototype
