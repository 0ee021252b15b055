/*
 * Gathers a prepared insert's rows column by column so they can be bound as parameter arrays. The
 * call order is setUp once, then add for each row, then layOut before sending, then clear before
 * the next batch. add binds a whole row into bound_ first and appends nothing until every value
 * fits its column, so a refused row leaves the gathered ones as they were. Text values are copied
 * into the shared bytes store and their slot keeps an offset, not a pointer, because a later
 * append may move the store. layOut then turns offsets into pointers and slots into doubles or
 * MYSQL_TIME values.
 */
#include "db/GatheredRows.h"

#include <bit>

#include "db/Error.h"

namespace db {

namespace {

// What a cleared insert keeps of its text store for the next rows.
constexpr std::size_t kKeptBytes = std::size_t{8} << 20;

MYSQL_TIME timeOf(const DateTimeFields& fields) {
    // Value-initialised, so the sign and the fraction of a second stay zero.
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
MYSQL_TIME durationOf(std::uint64_t slot) {
    MYSQL_TIME time{};
    // The top bit of the slot is the sign and the rest is a count of seconds. For example, a slot
    // with the top bit set and 90061 seconds gives neg, day 1, hour 1, minute 1, second 1.
    const std::uint64_t seconds = slot & ~(std::uint64_t{1} << 63);
    time.neg = (slot >> 63) != 0;
    time.day = static_cast<unsigned>(seconds / 86400);
    time.hour = static_cast<unsigned>(seconds / 3600 % 24);
    time.minute = static_cast<unsigned>(seconds / 60 % 60);
    time.second = static_cast<unsigned>(seconds % 60);
    time.time_type = MYSQL_TIMESTAMP_TIME;
    return time;
}

}  // namespace

static_assert(STMT_INDICATOR_NULL == 1 && STMT_INDICATOR_NONE == 0 && sizeof(my_bool) == sizeof(char),
              "a value's indicator is read as its is_null flag");

bool isText(BindClass bindClass) { return bindClass == BindClass::String || bindClass == BindClass::Decimal; }

// A column whose values are all NULL still needs a type, and it binds as a string whose every
// indicator says NULL.
void setBufferType(MYSQL_BIND& bind, BindClass bindClass) {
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

// Existing columns are resized, not reset. Columns past the end of types keep ColumnType::Other.
void GatheredRows::setUp(std::size_t count, const std::vector<ColumnType>& types, std::size_t reserveRows) {
    columns.resize(count);
    bound_.resize(count);
    for (std::size_t c = 0; c < count && c < types.size(); ++c) columns[c].type = types[c];
    if (reserveRows == 0) return;
    for (GatheredColumn& column : columns) {
        column.indicators.reserve(reserveRows);
        column.lengths.reserve(reserveRows);
        column.slots.reserve(reserveRows);
        column.texts.reserve(reserveRows);
        column.reals.reserve(reserveRows);
        column.times.reserve(reserveRows);
    }
}

// A value of any class fits a column that has gathered only NULLs, and a NULL fits any column. For
// example, a Double value in a column that has gathered Signed values returns SendFirst, so the
// caller can send the gathered rows first.
PreparedInsert::Add GatheredRows::add(std::span<const ParamValue* const> values) {
    if (values.size() != columns.size()) throw Error("PreparedInsert: a row needs one value per marker");
    for (std::size_t c = 0; c < values.size(); ++c) {
        BoundValue& value = bound_[c];
        bindParamValue(*values[c], value, columns[c].type);
        // Nothing has been appended yet, so returning here leaves the earlier columns untouched.
        if (value.bindClass == BindClass::NotBindable) return PreparedInsert::Add::NotBindable;
        const BindClass gathered = columns[c].bindClass;
        if (gathered != BindClass::Null && value.bindClass != BindClass::Null && value.bindClass != gathered)
            return PreparedInsert::Add::SendFirst;
    }
    for (std::size_t c = 0; c < values.size(); ++c) {
        const BoundValue& value = bound_[c];
        GatheredColumn& column = columns[c];
        std::uint64_t slot = 0;
        unsigned long length = 0;
        switch (value.bindClass) {
            case BindClass::String:
            case BindClass::Decimal:
                // The slot is the store's size before the append, which is where this text starts.
                // An empty text gets length 0 at a valid offset.
                slot = bytes.size();
                length = static_cast<unsigned long>(value.bytes.size());
                bytes.append(value.bytes);
                break;
            case BindClass::Signed:
            case BindClass::Unsigned:
                slot = value.integer;
                break;
            case BindClass::Double:
                // The double's exact bits ride in the slot; layOut casts them back.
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
        // A NULL never overwrites the class, so a column of NULLs followed by integers ends as
        // Signed.
        if (value.bindClass != BindClass::Null) column.bindClass = value.bindClass;
        // A NULL row still pushes a length and a slot, so every vector holds one entry per row.
        column.indicators.push_back(value.bindClass == BindClass::Null ? STMT_INDICATOR_NULL : STMT_INDICATOR_NONE);
        column.lengths.push_back(length);
        column.slots.push_back(slot);
    }
    ++rows;
    return PreparedInsert::Add::Added;
}

// This must run after the last add, because the text pointers point into bytes, which an append
// may move. Signed and Unsigned columns are read straight from their slots.
void GatheredRows::layOut() {
    for (GatheredColumn& column : columns) {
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
                // This points into times, so times must not be resized while the pointers are in
                // use.
                column.timePointers[i] = &column.times[i];
            }
        }
    }
}

// Types, columns and vector capacities are kept; texts, reals and times are resized by the next
// layOut. A store above 8 << 20 bytes (8,388,608) is given back and a smaller one only emptied.
void GatheredRows::clear() {
    for (GatheredColumn& column : columns) {
        // The class goes back to Null so that the next batch may settle on any class.
        column.bindClass = BindClass::Null;
        column.indicators.clear();
        column.lengths.clear();
        column.slots.clear();
    }
    // A store grown by a large row is given back: two statements of a table are alive at once, and
    // each would otherwise hold on to its largest row for the rest of the table.
    if (bytes.capacity() > kKeptBytes) std::string().swap(bytes);
    else bytes.clear();
    rows = 0;
}

}  // namespace db
