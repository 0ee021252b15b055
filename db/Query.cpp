/*
 * Runs a statement on a connection and reads its result as a cursor over its rows. open closes any
 * earlier result, then records each column's name and, for columns read from a table outside
 * information_schema, its database, table and column, from which resolveFieldKinds gets each
 * field's kind. first and next move the cursor. field, fieldByName and fieldKind read the current
 * row by position, checked against the field count.
 */
#include "db/Query.h"

#include <mysql.h>

#include "db/Error.h"
#include "values/Text.h"

namespace db {

namespace {

// A null pointer yields an empty string whatever the length, so a missing name or table reads as
// empty.
std::string bytes(const char* data, unsigned int length) { return data ? std::string(data, length) : std::string(); }

}  // namespace

Query::Query(std::string name, Connection& connection, const values::RegionalSettings& settings)
    : name_(std::move(name)), connection_(&connection), settings_(settings) {}

void Query::open(std::string_view statement) {
    close();
    ResultSet rows = connection_->openStatement(statement);
    // With no result set the query stays as close left it: no fields, no rows, eof true.
    if (!rows) return;

    const unsigned int count = mysql_num_fields(rows.get());
    const MYSQL_FIELD* fields = mysql_fetch_fields(rows.get());
    std::vector<std::string> names;
    std::vector<FieldOrigin> origins;
    names.reserve(count);
    origins.reserve(count);
    for (unsigned int i = 0; i < count; ++i) {
        const MYSQL_FIELD& field = fields[i];
        names.push_back(bytes(field.name, field.name_length));
        FieldOrigin& origin = origins.emplace_back();
        const std::string database = bytes(field.db, field.db_length);
        // SHOW results come from information_schema; like computed columns, they read as text.
        if (field.org_table_length == 0 || values::equalsIgnoringCase(database, "information_schema")) continue;
        origin.database = database;
        origin.table = bytes(field.org_table, field.org_table_length);
        origin.column = bytes(field.org_name, field.org_name_length);
    }
    // Kinds are resolved before any member is set, so if this throws the query stays closed.
    std::vector<FieldKind> kinds = resolveFieldKinds(*connection_, origins);

    result_ = std::move(rows);
    fieldNames_ = std::move(names);
    fieldKinds_ = std::move(kinds);
    rowCount_ = mysql_num_rows(result_.get());
    position_ = 0;
    // Loads row 0 so fields read the first row right after open; on an empty result row_ stays
    // null.
    fetchRow();
}

void Query::close() {
    result_ = ResultSet();
    fieldNames_.clear();
    fieldKinds_.clear();
    rowCount_ = 0;
    position_ = 0;
    row_ = nullptr;
    lengths_ = nullptr;
}

void Query::fetchRow() {
    row_ = mysql_fetch_row(result_.get());
    lengths_ = row_ ? mysql_fetch_lengths(result_.get()) : nullptr;
}

void Query::first() {
    if (!result_) return;
    position_ = 0;
    // Seeking back to 0 and fetching again makes row_ agree with position_ once more.
    mysql_data_seek(result_.get(), 0);
    fetchRow();
}

void Query::next() {
    if (!result_ || position_ >= rowCount_) return;
    ++position_;
    // Past the last row the fields keep reading that row, as a cursor that stopped there.
    if (position_ < rowCount_) fetchRow();
}

// With 3 rows, eof holds after the third next, when position_ reaches 3.
bool Query::eof() const { return position_ >= rowCount_; }

int Query::recordCount() const { return static_cast<int>(rowCount_); }

int Query::fieldCount() const { return static_cast<int>(fieldNames_.size()); }

void Query::checkPosition(int index) const {
    if (index < 0 || index >= fieldCount())
        throw Error(name_ + ": no field at position " + std::to_string(index));
}

Field Query::field(int index) const {
    checkPosition(index);
    const auto at = static_cast<std::size_t>(index);
    // With no current row or no lengths, a field reads as null data of length 0.
    const char* data = row_ ? row_[at] : nullptr;
    const std::size_t length = data && lengths_ ? lengths_[at] : 0;
    return Field(fieldNames_[at], fieldKinds_[at], data, length, settings_);
}

Field Query::fieldByName(std::string_view name) const {
    const int index = fieldIndex(name);
    if (index < 0) throw Error(name_ + ": " + formatMessage("Campo '%s' não encontrado", name));
    return field(index);
}

// The first name matching regardless of case wins, so among duplicates the earlier column; -1 when
// none matches.
int Query::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fieldNames_.size(); ++i)
        if (values::equalsIgnoringCase(fieldNames_[i], name)) return static_cast<int>(i);
    return -1;
}

const std::string& Query::fieldName(int index) const {
    checkPosition(index);
    return fieldNames_[static_cast<std::size_t>(index)];
}

FieldKind Query::fieldKind(int index) const {
    checkPosition(index);
    return fieldKinds_[static_cast<std::size_t>(index)];
}

}  // namespace db
