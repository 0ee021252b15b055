#include "db/PreparedInsert.h"

#include <mysql.h>

#include <bit>
#include <cstring>

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Identifier.h"
#include "db/ParamBinding.h"

namespace db {

namespace {

std::string trimmed(const char* text) {
    std::string_view view(text ? text : "");
    while (!view.empty() && static_cast<unsigned char>(view.front()) <= ' ') view.remove_prefix(1);
    while (!view.empty() && static_cast<unsigned char>(view.back()) <= ' ') view.remove_suffix(1);
    return std::string(view);
}

// Failures of the client library itself, and a server that dropped the session, are no refusal
// of rows: the statement never ran to an answer.
bool linkFailure(unsigned number) {
    return (number >= 2000 && number < 3000) || number >= 5000 || number == 1053 /* shutdown */ ||
           number == 1927 /* connection killed */;
}

struct StatementCloser {
    void operator()(MYSQL_STMT* statement) const noexcept { mysql_stmt_close(statement); }
};

// One column's values for the gathered rows. A slot holds an integer, a double's bits, or where a
// text starts in the shared byte store.
struct Column {
    BindClass bindClass = BindClass::Null;  // of its non-NULL values; Null while all are NULL
    std::vector<char> indicators;
    std::vector<unsigned long> lengths;
    std::vector<std::uint64_t> slots;
    // Filled just before sending: what the client library reads.
    std::vector<char*> texts;
    std::vector<double> reals;
};

bool isText(BindClass bindClass) { return bindClass == BindClass::String || bindClass == BindClass::Decimal; }

}  // namespace

struct PreparedInsert::Impl {
    Connection& connection;
    std::unique_ptr<MYSQL_STMT, StatementCloser> statement;
    std::vector<Column> columns;
    std::vector<BoundValue> bound;  // the row being added
    std::string bytes;              // every gathered text, back to back
    std::size_t rows = 0;
    std::vector<MYSQL_BIND> binds;

    explicit Impl(Connection& c) : connection(c) {}

    [[noreturn]] void raise(const char* text) const { throw Error("Erro SQL: " + trimmed(text)); }

    void prepareSending() {
        for (Column& column : columns) {
            if (isText(column.bindClass) || column.bindClass == BindClass::Null) {
                column.texts.resize(rows);
                for (std::size_t i = 0; i < rows; ++i) column.texts[i] = bytes.data() + column.slots[i];
            } else if (column.bindClass == BindClass::Double) {
                column.reals.resize(rows);
                for (std::size_t i = 0; i < rows; ++i) column.reals[i] = std::bit_cast<double>(column.slots[i]);
            }
        }
    }

    void bindFrom(std::size_t first) {
        binds.assign(columns.size(), MYSQL_BIND{});
        for (std::size_t c = 0; c < columns.size(); ++c) {
            Column& column = columns[c];
            MYSQL_BIND& bind = binds[c];
            bind.u.indicator = column.indicators.data() + first;
            switch (column.bindClass) {
                case BindClass::Null:
                case BindClass::String:
                case BindClass::Decimal:
                    bind.buffer_type =
                        column.bindClass == BindClass::Decimal ? MYSQL_TYPE_NEWDECIMAL : MYSQL_TYPE_STRING;
                    bind.buffer = column.texts.data() + first;  // one pointer per row
                    bind.length = column.lengths.data() + first;
                    break;
                case BindClass::Signed:
                case BindClass::Unsigned:
                    bind.buffer_type = MYSQL_TYPE_LONGLONG;
                    bind.buffer = column.slots.data() + first;
                    bind.is_unsigned = column.bindClass == BindClass::Unsigned;
                    break;
                case BindClass::Double:
                    bind.buffer_type = MYSQL_TYPE_DOUBLE;
                    bind.buffer = column.reals.data() + first;
                    break;
                case BindClass::NotBindable:
                    break;  // never gathered
            }
        }
    }
};

PreparedInsert::PreparedInsert(Connection& connection, std::string_view table, const std::vector<std::string>& columns)
    : impl_(std::make_unique<Impl>(connection)) {
    if (columns.empty()) throw Error("Erro SQL: insert into " + quoteIdentifier(table) + " has no column to bind");
    connection.connect();
    std::string sql = "insert into " + quoteIdentifier(table) + "(";
    std::string markers;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        sql += (i ? "," : "") + quoteIdentifier(columns[i]);
        markers += i ? ",?" : "?";
    }
    sql += ") values (" + markers + ")";

    MYSQL* link = connection.link_.get();
    impl_->statement.reset(mysql_stmt_init(link));
    if (!impl_->statement) impl_->raise(mysql_error(link));
    if (mysql_stmt_prepare(impl_->statement.get(), sql.data(), static_cast<unsigned long>(sql.size())) != 0)
        impl_->raise(mysql_stmt_error(impl_->statement.get()));
    impl_->columns.resize(columns.size());
    impl_->bound.resize(columns.size());
}

PreparedInsert::~PreparedInsert() = default;

std::size_t PreparedInsert::columnCount() const { return impl_->columns.size(); }

std::size_t PreparedInsert::rowCount() const { return impl_->rows; }

std::size_t PreparedInsert::gatheredBytes() const { return impl_->bytes.size(); }

PreparedInsert::Add PreparedInsert::addRow(std::span<const ParamValue* const> values) {
    Impl& d = *impl_;
    if (values.size() != d.columns.size()) throw Error("PreparedInsert: a row needs one value per column");
    for (std::size_t c = 0; c < values.size(); ++c) {
        BoundValue& value = d.bound[c];
        bindParamValue(*values[c], d.connection, value);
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
    return Add::Added;
}

BatchResult PreparedInsert::execute(std::size_t first, std::size_t count) {
    Impl& d = *impl_;
    if (count == 0 || first > d.rows || count > d.rows - first)
        throw Error("PreparedInsert: rows " + std::to_string(first) + "+" + std::to_string(count) + " of " +
                    std::to_string(d.rows) + " gathered");
    MYSQL_STMT* statement = d.statement.get();
    d.prepareSending();
    d.bindFrom(first);
    unsigned int arraySize = static_cast<unsigned int>(count);
    if (mysql_stmt_attr_set(statement, STMT_ATTR_ARRAY_SIZE, &arraySize) != 0 ||
        mysql_stmt_bind_param(statement, d.binds.data()) != 0)
        d.raise(mysql_stmt_error(statement));

    BatchResult result;
    if (mysql_stmt_execute(statement) == 0) {
        result.accepted = true;
        result.affectedRows = mysql_stmt_affected_rows(statement);
        result.warnings = static_cast<unsigned>(mysql_stmt_warning_count(statement));
        return result;
    }
    result.errorNumber = mysql_stmt_errno(statement);
    if (linkFailure(result.errorNumber)) d.raise(mysql_stmt_error(statement));
    result.sqlState = mysql_stmt_sqlstate(statement);
    result.message = trimmed(mysql_stmt_error(statement));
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
    d.bytes.clear();
    d.rows = 0;
}

}  // namespace db
