#include "db/PreparedInsert.h"

#include <mysql.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>

#include "db/ClientFailure.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "values/Text.h"
#include "db/Identifier.h"
#include "db/InsertText.h"
#include "db/ParamBinding.h"

namespace db {

namespace {

std::string trimmed(const char* text) { return std::string(values::trimmed(text ? text : "")); }

// What a cleared statement keeps of its text store for the next rows.
constexpr std::size_t kKeptBytes = std::size_t{8} << 20;

struct StatementCloser {
    void operator()(MYSQL_STMT* statement) const noexcept { mysql_stmt_close(statement); }
};

// One column's values for the gathered rows. A slot holds an integer, a double's bits, a packed
// date-time, or where a text starts in the shared byte store.
struct Column {
    ColumnType type = ColumnType::Other;    // which values may go as what they stand for
    BindClass bindClass = BindClass::Null;  // of its non-NULL values; Null while all are NULL
    std::vector<char> indicators;
    std::vector<unsigned long> lengths;
    std::vector<std::uint64_t> slots;
    // Filled just before sending: what the client library reads.
    std::vector<char*> texts;
    std::vector<double> reals;
    std::vector<MYSQL_TIME> times;
    std::vector<MYSQL_TIME*> timePointers;  // the client library reads date-times through pointers
    // Multi-row path: the class its parameters are bound as (kept while a batch is all NULL), and
    // where its texts sit in each row's part of the text area.
    BindClass boundClass = BindClass::Null;
    std::size_t textRoom = 0;
    std::size_t textOffset = 0;
};

bool isText(BindClass bindClass) { return bindClass == BindClass::String || bindClass == BindClass::Decimal; }

}  // namespace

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

// A multi-row statement prepared for one number of rows.
struct SizedStatement {
    std::size_t rows = 0;
    std::unique_ptr<MYSQL_STMT, StatementCloser> statement;
    std::uint64_t lastUse = 0;
    std::uint64_t boundLayout = 0;  // the insert's layout it was bound to last (0: none)
    std::size_t boundFirst = 0;     // from which gathered row
};

// Statements of other sizes than those kept are rare (a MyISAM statement resumed after a refused
// row, a table's last rows); the least recently used go, so the server holds a bounded number.
constexpr std::size_t kKeptStatements = 24;

// A statement takes at most this many parameters (the protocol counts them in two bytes).
constexpr std::size_t kMostParameters = 65535;
// The server goes over every parameter of a statement several times per execution, and its work
// per row grows with the statement past a few thousand parameters (measured on MariaDB 10.11 with
// rows of 11 columns: 4095-row statements took it about 1.6 times the CPU of 511-row ones), so
// multi-row statements stay at this size unless a row alone has more.
constexpr std::size_t kParametersPerStatement = 8191;

// The array path's statements of one table's insert on one link, shared by the inserts made alike
// from the first (see the sharing constructor): each is bound anew before every execution.
struct Statements {
    std::unique_ptr<MYSQL_STMT, StatementCloser> single;  // one value list
    std::unique_ptr<MYSQL_STMT, StatementCloser> sets;    // rowsPerSet value lists
};

// Multi-row path: the texts of a batch are copied into slots of a fixed room per column, so that
// they stay where the statements were bound to them; past this many bytes for the batch they are
// bound where they were gathered instead, and every statement is bound anew.
constexpr std::size_t kTextAreaBytes = std::size_t{4} << 20;

std::size_t roomFor(std::size_t bytes) { return std::bit_ceil(std::max<std::size_t>(bytes, 8)); }

static_assert(STMT_INDICATOR_NULL == 1 && STMT_INDICATOR_NONE == 0 && sizeof(my_bool) == sizeof(char),
              "a value's indicator is read as its is_null flag");

struct PreparedInsert::Impl {
    Connection& connection;
    std::shared_ptr<Statements> statements = std::make_shared<Statements>();
    std::size_t rowsPerSet = 1;
    bool multiRow = false;
    std::string table;
    std::vector<std::string> columnNames;
    ValueForms forms;  // `columns` below are the markers of the value list, one per value
    std::size_t largestRows = std::numeric_limits<std::size_t>::max();
    // The multi-row path's statements, each bound to this insert's gathered values. These stay at
    // the same addresses from batch to batch (see layOutTexts), so a statement is bound again only
    // when a parameter's type or place changes, which bumps the layout: binding makes the next
    // execution send every parameter's type, and the server set each one up anew.
    std::vector<SizedStatement> sized;
    std::uint64_t uses = 0;
    std::uint64_t layout = 1;
    std::vector<char> textArea;  // row r's text of a column at r * textRowRoom + its textOffset
    std::size_t textRowRoom = 0;
    bool textsInArea = false;    // this batch's texts are in the area (else where gathered)
    std::vector<Column> columns;
    std::vector<BoundValue> bound;  // the row being added
    std::string bytes;              // every gathered text, back to back
    std::size_t rows = 0;
    std::vector<MYSQL_BIND> binds;
    std::vector<SetArrays> setArrays;  // rowsPerSet x columns
    bool readyToSend = false;          // texts, reals and (multi-row) binds laid out for the gathered rows

    explicit Impl(Connection& c) : connection(c) {}

    // The column arrays are kept at one size from batch to batch, so that the multi-row path's
    // parameters keep pointing at the same places.
    void setUpColumns(std::size_t count) {
        columns.resize(count);
        bound.resize(count);
        if (!multiRow) return;
        const std::size_t capacity = std::min<std::size_t>(largestRows, kParametersPerStatement);
        for (Column& column : columns) {
            column.indicators.reserve(capacity);
            column.lengths.reserve(capacity);
            column.slots.reserve(capacity);
            column.texts.reserve(capacity);
            column.reals.reserve(capacity);
            column.times.reserve(capacity);
        }
    }

    MYSQL_STMT* prepare(const std::string& sql) {
        connection.checkOwner();
        MYSQL* link = connection.link_.get();
        const LinkWait waiting(connection.activity());
        MYSQL_STMT* statement = mysql_stmt_init(link);
        if (!statement) raiseFailure(link, sql, connection.linkSettings().side);
        if (mysql_stmt_prepare(statement, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
            ServerFailure failure = lastFailure(statement, sql);
            mysql_stmt_close(statement);
            // The multi-row path prepares in the middle of a table, where a lost link is no refusal.
            raiseFailure(std::move(failure), connection.linkSettings().side);
        }
        return statement;
    }

    void prepareSending() {
        if (readyToSend) return;
        readyToSend = true;
        for (Column& column : columns) {
            if (isText(column.bindClass) || column.bindClass == BindClass::Null) {
                column.texts.resize(rows);
                for (std::size_t i = 0; i < rows; ++i) column.texts[i] = bytes.data() + column.slots[i];
            } else if (column.bindClass == BindClass::Double) {
                column.reals.resize(rows);
                for (std::size_t i = 0; i < rows; ++i) column.reals[i] = std::bit_cast<double>(column.slots[i]);
            } else if (column.bindClass == BindClass::DateTime || column.bindClass == BindClass::Time) {
                column.times.resize(rows);
                column.timePointers.resize(rows);
                for (std::size_t i = 0; i < rows; ++i) {
                    column.times[i] = column.bindClass == BindClass::DateTime ? timeOf(unpackDateTime(column.slots[i]))
                                                                              : durationOf(column.slots[i]);
                    column.timePointers[i] = &column.times[i];
                }
            }
        }
        if (multiRow) {
            layOutTexts();
            bindValues();
        }
    }

    // Multi-row path: each text column gets a room per row that fits this batch's longest text;
    // rooms only change when a text outgrows its room or the rooms take too much memory.
    void layOutTexts() {
        std::vector<std::size_t> needed(columns.size(), 0);
        bool outgrown = false;
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const Column& column = columns[c];
            if (!isText(column.bindClass)) continue;
            std::size_t longest = 0;
            for (std::size_t i = 0; i < rows; ++i) longest = std::max<std::size_t>(longest, column.lengths[i]);
            needed[c] = roomFor(longest);
            outgrown = outgrown || needed[c] > column.textRoom;
        }
        if (outgrown || rows * textRowRoom > kTextAreaBytes) {
            textRowRoom = 0;
            for (std::size_t c = 0; c < columns.size(); ++c) {
                columns[c].textRoom = needed[c];
                columns[c].textOffset = textRowRoom;
                textRowRoom += needed[c];
            }
        }
        textsInArea = rows * textRowRoom <= kTextAreaBytes;
        if (!textsInArea) return;
        if (textArea.size() < rows * textRowRoom) textArea.resize(rows * textRowRoom);
        for (Column& column : columns) {
            if (!isText(column.bindClass)) continue;
            for (std::size_t i = 0; i < rows; ++i) {
                char* slot = textArea.data() + i * textRowRoom + column.textOffset;
                std::memcpy(slot, column.texts[i], column.lengths[i]);
                column.texts[i] = slot;
            }
        }
    }

    static MYSQL_TIME timeOf(const DateTimeFields& fields) {
        MYSQL_TIME time{};
        time.year = fields.year;
        time.month = fields.month;
        time.day = fields.day;
        time.hour = fields.hour;
        time.minute = fields.minute;
        time.second = fields.second;
        time.time_type = MYSQL_TIMESTAMP_DATETIME;
        return time;
    }

    // The binary protocol carries a TIME's hours as days and hours of the day.
    static MYSQL_TIME durationOf(std::uint64_t slot) {
        MYSQL_TIME time{};
        const std::uint64_t seconds = slot & ~(std::uint64_t{1} << 63);
        time.neg = (slot >> 63) != 0;
        time.day = static_cast<unsigned>(seconds / 86400);
        time.hour = static_cast<unsigned>(seconds / 3600 % 24);
        time.minute = static_cast<unsigned>(seconds / 60 % 60);
        time.second = static_cast<unsigned>(seconds % 60);
        time.time_type = MYSQL_TIMESTAMP_TIME;
        return time;
    }

    static void setType(MYSQL_BIND& bind, BindClass bindClass) {
        switch (bindClass) {
            case BindClass::Null:
            case BindClass::String:
            case BindClass::NotBindable:  // never gathered
                bind.buffer_type = MYSQL_TYPE_STRING;
                break;
            case BindClass::Decimal:
                bind.buffer_type = MYSQL_TYPE_NEWDECIMAL;
                break;
            case BindClass::Signed:
            case BindClass::Unsigned:
                bind.buffer_type = MYSQL_TYPE_LONGLONG;
                bind.is_unsigned = bindClass == BindClass::Unsigned;
                break;
            case BindClass::Double:
                bind.buffer_type = MYSQL_TYPE_DOUBLE;
                break;
            case BindClass::DateTime:
                bind.buffer_type = MYSQL_TYPE_DATETIME;
                break;
            case BindClass::Time:
                bind.buffer_type = MYSQL_TYPE_TIME;
                break;
        }
    }

    // One value list: each parameter reads its column's arrays from row `first` on.
    void bindRows(std::size_t first) {
        binds.assign(columns.size(), MYSQL_BIND{});
        for (std::size_t c = 0; c < columns.size(); ++c) {
            Column& column = columns[c];
            MYSQL_BIND& bind = binds[c];
            setType(bind, column.bindClass);
            bind.u.indicator = column.indicators.data() + first;
            if (column.bindClass == BindClass::Signed || column.bindClass == BindClass::Unsigned) {
                bind.buffer = column.slots.data() + first;
            } else if (column.bindClass == BindClass::Double) {
                bind.buffer = column.reals.data() + first;
            } else if (column.bindClass == BindClass::DateTime || column.bindClass == BindClass::Time) {
                bind.buffer = column.timePointers.data() + first;
            } else {
                bind.buffer = column.texts.data() + first;  // one pointer per row
                bind.length = column.lengths.data() + first;
            }
        }
    }

    // rowsPerSet value lists: parameter (t, c) reads rows first + t, first + t + rowsPerSet, ...
    void bindSets(std::size_t first, std::size_t count) {
        const std::size_t width = columns.size();
        binds.assign(rowsPerSet * width, MYSQL_BIND{});
        setArrays.resize(rowsPerSet * width);
        for (std::size_t t = 0; t < rowsPerSet; ++t) {
            for (std::size_t c = 0; c < width; ++c) {
                const Column& column = columns[c];
                SetArrays& arrays = setArrays[t * width + c];
                MYSQL_BIND& bind = binds[t * width + c];
                setType(bind, column.bindClass);
                arrays.indicators.resize(count);
                for (std::size_t e = 0; e < count; ++e) arrays.indicators[e] = column.indicators[first + e * rowsPerSet + t];
                bind.u.indicator = arrays.indicators.data();
                if (column.bindClass == BindClass::Signed || column.bindClass == BindClass::Unsigned) {
                    arrays.slots.resize(count);
                    for (std::size_t e = 0; e < count; ++e) arrays.slots[e] = column.slots[first + e * rowsPerSet + t];
                    bind.buffer = arrays.slots.data();
                } else if (column.bindClass == BindClass::Double) {
                    arrays.reals.resize(count);
                    for (std::size_t e = 0; e < count; ++e) arrays.reals[e] = column.reals[first + e * rowsPerSet + t];
                    bind.buffer = arrays.reals.data();
                } else if (column.bindClass == BindClass::DateTime || column.bindClass == BindClass::Time) {
                    arrays.timePointers.resize(count);
                    for (std::size_t e = 0; e < count; ++e)
                        arrays.timePointers[e] = column.timePointers[first + e * rowsPerSet + t];
                    bind.buffer = arrays.timePointers.data();
                } else {
                    arrays.texts.resize(count);
                    arrays.lengths.resize(count);
                    for (std::size_t e = 0; e < count; ++e) {
                        arrays.texts[e] = column.texts[first + e * rowsPerSet + t];
                        arrays.lengths[e] = column.lengths[first + e * rowsPerSet + t];
                    }
                    bind.buffer = arrays.texts.data();
                    bind.length = arrays.lengths.data();
                }
            }
        }
    }

    // The multi-row statement for `rows` rows: kept from before, or prepared now.
    SizedStatement& statementFor(std::size_t rows) {
        ++uses;
        for (SizedStatement& kept : sized) {
            if (kept.rows != rows) continue;
            kept.lastUse = uses;
            return kept;
        }
        if (sized.size() >= kKeptStatements) {
            const auto oldest = std::min_element(sized.begin(), sized.end(), [](const auto& a, const auto& b) {
                return a.lastUse < b.lastUse;
            });
            sized.erase(oldest);
        }
        SizedStatement made;
        made.rows = rows;
        made.lastUse = uses;
        made.statement.reset(prepare(insertText(table, columnNames, rows, forms)));
        return sized.emplace_back(std::move(made));
    }

    // One parameter per value of every gathered row, row by row, column by column: the rows
    // [first, first + n) of any statement are the slice from first * width on. A NULL is told by
    // its indicator, read as the parameter's is_null flag, so that it leaves the type alone; an
    // all-NULL batch keeps its column's type. Bumps the layout when anything differs from before.
    void bindValues() {
        const std::size_t width = columns.size();
        if (binds.size() < rows * width) binds.resize(rows * width);
        bool changed = false;
        const auto set = [&changed](auto& field, auto value) {
            if (field == value) return;
            field = value;
            changed = true;
        };
        for (Column& column : columns)
            if (column.bindClass != BindClass::Null) column.boundClass = column.bindClass;
        for (std::size_t row = 0; row < rows; ++row) {
            for (std::size_t c = 0; c < width; ++c) {
                Column& column = columns[c];
                MYSQL_BIND& bind = binds[row * width + c];
                MYSQL_BIND wanted{};
                setType(wanted, column.boundClass);
                if (column.boundClass == BindClass::Null) wanted.buffer_type = MYSQL_TYPE_NULL;
                wanted.is_null = reinterpret_cast<my_bool*>(&column.indicators[row]);
                switch (column.boundClass) {
                    case BindClass::Signed:
                    case BindClass::Unsigned:
                        wanted.buffer = &column.slots[row];
                        break;
                    case BindClass::Double:
                        wanted.buffer = &column.reals[row];
                        break;
                    case BindClass::DateTime:
                    case BindClass::Time:
                        wanted.buffer = &column.times[row];
                        break;
                    case BindClass::String:
                    case BindClass::Decimal:
                        // A NULL of a batch whose column had a text before: no text to point at.
                        wanted.buffer = column.bindClass == BindClass::Null ? nullptr : column.texts[row];
                        wanted.buffer_length = textsInArea ? column.textRoom : column.lengths[row];
                        wanted.length = &column.lengths[row];
                        break;
                    case BindClass::Null:
                    case BindClass::NotBindable:
                        break;
                }
                set(bind.buffer_type, wanted.buffer_type);
                set(bind.buffer, wanted.buffer);
                set(bind.buffer_length, wanted.buffer_length);
                set(bind.length, wanted.length);
                set(bind.is_null, wanted.is_null);
                set(bind.is_unsigned, wanted.is_unsigned);
            }
        }
        if (changed) ++layout;
    }

    // Rows [first, first + count) as multi-row statements of at most largestRows rows, in order,
    // up to the first one refused.
    BatchResult runMultiRow(std::size_t first, std::size_t count) {
        BatchResult before;  // of the statements accepted so far
        for (;;) {
            const std::size_t rows = std::min(count, largestRows);
            SizedStatement& sizedStatement = statementFor(rows);
            MYSQL_STMT* statement = sizedStatement.statement.get();
            if (sizedStatement.boundLayout != layout || sizedStatement.boundFirst != first) {
                if (mysql_stmt_bind_param(statement, binds.data() + first * columns.size()) != 0)
                    raiseFailure(statement, {}, connection.linkSettings().side);
                sizedStatement.boundLayout = layout;
                sizedStatement.boundFirst = first;
            }
            BatchResult result = finish(statement);
            // After a refusal the statement is bound afresh, its types sent again.
            if (!result.accepted) sizedStatement.boundLayout = 0;
            result.affectedRows += before.affectedRows;
            result.warnings += before.warnings;
            if (!before.firstWarning.empty()) result.firstWarning = before.firstWarning;
            if (!result.accepted || rows == count) return result;
            if (result.firstWarning.empty() && result.warnings > 0) result.firstWarning = connection.firstWarningText();
            before = result;
            first += rows;
            count -= rows;
        }
    }

    // Runs statement over `elements` array elements, bound already.
    BatchResult run(MYSQL_STMT* statement, std::size_t elements) {
        unsigned int arraySize = static_cast<unsigned int>(elements);
        if (mysql_stmt_attr_set(statement, STMT_ATTR_ARRAY_SIZE, &arraySize) != 0 ||
            mysql_stmt_bind_param(statement, binds.data()) != 0)
            raiseFailure(statement, {}, connection.linkSettings().side);
        return finish(statement);
    }

    // Executes statement, bound already: its answer, or a broken link thrown.
    BatchResult finish(MYSQL_STMT* statement) {
        BatchResult result;
        const LinkWait waiting(connection.activity());
        if (mysql_stmt_execute(statement) == 0) {
            result.accepted = true;
            result.affectedRows = mysql_stmt_affected_rows(statement);
            result.warnings = static_cast<unsigned>(mysql_stmt_warning_count(statement));
            return result;
        }
        result.errorNumber = mysql_stmt_errno(statement);
        if (meansLinkLost(result.errorNumber)) raiseFailure(statement, {}, connection.linkSettings().side);
        result.sqlState = mysql_stmt_sqlstate(statement);
        result.message = trimmed(mysql_stmt_error(statement));
        return result;
    }
};

PreparedInsert::PreparedInsert(Connection& connection, std::string_view table, const std::vector<std::string>& columns,
                               std::size_t rowsPerSet, const std::vector<ColumnType>& columnTypes, InsertPath path,
                               const ValueForms& forms)
    : impl_(std::make_unique<Impl>(connection)) {
    const std::size_t markers = markerCount(columns.size(), forms);
    if (markers == 0) throw Error(sqlErrorMessage("insert into " + quoteIdentifier(table) + " has no column to bind"));
    Impl& d = *impl_;
    d.table = table;
    d.columnNames = columns;
    d.forms = forms;
    connection.connect();
    d.multiRow = path == InsertPath::MultiRow || !connection.offersArrayBinding();
    if (d.multiRow) {
        const std::size_t head = insertHead(table, columns).size();
        const std::size_t valueList = markerList(columns.size(), forms).size();
        // Rows within the parameters a statement may have, and its text within the packet.
        const std::size_t packet = connection.maxPacketBytes();
        const std::size_t room = packet > head + 1 ? packet - 1 - head : 0;
        d.largestRows = std::max<std::size_t>(1, std::min(kParametersPerStatement / markers, room / (valueList + 1)));
        d.statementFor(1);
    } else {
        d.rowsPerSet = std::max<std::size_t>(1, std::min(rowsPerSet, kMostParameters / markers));
        d.statements->single.reset(d.prepare(insertText(table, columns, 1, forms)));
        if (d.rowsPerSet > 1) d.statements->sets.reset(d.prepare(insertText(table, columns, d.rowsPerSet, forms)));
    }
    d.setUpColumns(markers);
    for (std::size_t c = 0; c < markers && c < columnTypes.size(); ++c) d.columns[c].type = columnTypes[c];
}

PreparedInsert::PreparedInsert(const PreparedInsert& like, Shared)
    : impl_(std::make_unique<Impl>(like.impl_->connection)) {
    const Impl& from = *like.impl_;
    Impl& d = *impl_;
    d.statements = from.statements;
    d.rowsPerSet = from.rowsPerSet;
    d.multiRow = from.multiRow;
    d.table = from.table;
    d.columnNames = from.columnNames;
    d.forms = from.forms;
    d.largestRows = from.largestRows;
    d.setUpColumns(from.columns.size());
    for (std::size_t c = 0; c < from.columns.size(); ++c) d.columns[c].type = from.columns[c].type;
}

PreparedInsert::~PreparedInsert() = default;

void PreparedInsert::prepareAhead(std::size_t rows) {
    Impl& d = *impl_;
    d.connection.checkOwner();
    if (d.multiRow && rows > 0) d.statementFor(std::min(rows, d.largestRows));
}

bool PreparedInsert::multiRow() const { return impl_->multiRow; }

std::size_t PreparedInsert::largestStatementRows() const { return impl_->largestRows; }

std::size_t PreparedInsert::rowCount() const { return impl_->rows; }

std::size_t PreparedInsert::gatheredBytes() const { return impl_->bytes.size(); }

PreparedInsert::Add PreparedInsert::addRow(std::span<const ParamValue* const> values) {
    Impl& d = *impl_;
    if (values.size() != d.columns.size()) throw Error("PreparedInsert: a row needs one value per marker");
    for (std::size_t c = 0; c < values.size(); ++c) {
        BoundValue& value = d.bound[c];
        bindParamValue(*values[c], value, d.columns[c].type);
        if (value.bindClass == BindClass::NotBindable) return Add::NotBindable;
        const BindClass gathered = d.columns[c].bindClass;
        if (gathered != BindClass::Null && value.bindClass != BindClass::Null && value.bindClass != gathered)
            return Add::SendFirst;
    }
    for (std::size_t c = 0; c < values.size(); ++c) {
        const BoundValue& value = d.bound[c];
        Column& column = d.columns[c];
        std::uint64_t slot = 0;
        unsigned long length = 0;
        switch (value.bindClass) {
            case BindClass::String:
            case BindClass::Decimal:
                slot = d.bytes.size();
                length = static_cast<unsigned long>(value.bytes.size());
                d.bytes.append(value.bytes);
                break;
            case BindClass::Signed:
            case BindClass::Unsigned:
                slot = value.integer;
                break;
            case BindClass::Double:
                slot = std::bit_cast<std::uint64_t>(value.real);
                break;
            case BindClass::DateTime:
            case BindClass::Time:
                slot = value.dateTime;
                break;
            case BindClass::Null:
            case BindClass::NotBindable:
                break;
        }
        if (value.bindClass != BindClass::Null) column.bindClass = value.bindClass;
        column.indicators.push_back(value.bindClass == BindClass::Null ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE);
        column.lengths.push_back(length);
        column.slots.push_back(slot);
    }
    ++d.rows;
    d.readyToSend = false;
    return Add::Added;
}

void PreparedInsert::prepareToSend() { impl_->prepareSending(); }

BatchResult PreparedInsert::execute(std::size_t first, std::size_t count) {
    Impl& d = *impl_;
    d.connection.checkOwner();
    if (count == 0 || first > d.rows || count > d.rows - first)
        throw Error("PreparedInsert: rows " + std::to_string(first) + "+" + std::to_string(count) + " of " +
                    std::to_string(d.rows) + " gathered");
    d.prepareSending();
    if (d.multiRow) return d.runMultiRow(first, count);
    Statements& statements = *d.statements;
    const std::size_t sets = statements.sets ? count / d.rowsPerSet : 0;
    BatchResult before;  // of the whole sets, when the rows left over follow
    if (sets > 0) {
        d.bindSets(first, sets);
        before = d.run(statements.sets.get(), sets);
        if (!before.accepted || sets * d.rowsPerSet == count) return before;
        if (before.warnings > 0) before.firstWarning = d.connection.firstWarningText();
    }
    const std::size_t rest = first + sets * d.rowsPerSet;
    d.bindRows(rest);
    BatchResult result = d.run(statements.single.get(), count - sets * d.rowsPerSet);
    result.affectedRows += before.affectedRows;
    result.warnings += before.warnings;
    result.firstWarning = before.firstWarning;
    return result;
}

void PreparedInsert::clear() {
    Impl& d = *impl_;
    for (Column& column : d.columns) {
        column.bindClass = BindClass::Null;
        column.indicators.clear();
        column.lengths.clear();
        column.slots.clear();
    }
    // A store grown by a large row is given back: two statements of a table are alive at once, and
    // each would otherwise hold on to its largest row for the rest of the table.
    if (d.bytes.capacity() > kKeptBytes) std::string().swap(d.bytes);
    else d.bytes.clear();
    d.rows = 0;
    d.readyToSend = false;
}

}  // namespace db
