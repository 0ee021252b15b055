#include "db/Query.h"

#include <mysql.h>

#include "db/Error.h"
#include "values/Text.h"

namespace db {

// ---- Param ----------------------------------------------------------------------------------------

void Param::setText(std::string value) { value_.setText(std::move(value)); }
void Param::setInteger(std::int64_t value) { value_.setInteger(value); }
void Param::setUnsignedInteger(std::uint64_t value) { value_.setUnsignedInteger(value); }
void Param::setFloat(double value) { value_.setFloat(value); }
void Param::setDateTime(double value) { value_.setDateTime(value); }
void Param::clear() { value_.clear(); }

// ---- Query ----------------------------------------------------------------------------------------

namespace {

std::string bytes(const char* data, unsigned int length) { return data ? std::string(data, length) : std::string(); }

}  // namespace

Query::Query(std::string name, Connection& connection, const values::RegionalSettings& settings)
    : name_(std::move(name)), connection_(&connection), settings_(settings) {
    parsed_.pieces.emplace_back();
    connection_->attach(this);
}

Query::~Query() {
    close();
    connection_->detach(this);
}

void Query::clearSql() {
    lines_.clear();
    textChanged();
}

void Query::addSql(const std::string& line) {
    lines_.push_back(line);
    textChanged();
}

void Query::setSql(const std::vector<std::string>& lines) {
    lines_ = lines;
    textChanged();
}

std::string Query::sqlText() const {
    std::size_t size = 0;
    for (const auto& line : lines_) size += line.size() + 2;
    std::string text;
    text.reserve(size);
    for (const auto& line : lines_) {
        text += line;
        text += "\r\n";
    }
    return text;
}

void Query::textChanged() {
    close();
    ParsedStatement parsed;
    try {
        parsed = parseStatementText(sqlText());
    } catch (...) {
        // The text stays as set; it defines no parameters and fails again when it is sent.
        textValid_ = false;
        parsed_ = ParsedStatement();
        params_.clear();
        throw;
    }

    std::vector<Param> params;
    params.reserve(parsed.names.size());
    for (const std::string& name : parsed.names) {
        Param& param = params.emplace_back(name);
        if (Param* old = findParam(name)) param.value_ = std::move(old->value_);
    }
    textValid_ = true;
    parsed_ = std::move(parsed);
    params_ = std::move(params);
}

void Query::appendStatementTo(std::string& out) const {
    if (!textValid_) parseStatementText(sqlText());  // throws the bad-marker failure again
    const auto& pieces = parsed_.pieces;
    if (!parsed_.rewritten) {
        out += pieces.front();
        return;
    }
    out += pieces.front();
    for (std::size_t i = 0; i < parsed_.markers.size(); ++i) {
        appendLiteral(out, params_[parsed_.markers[i]].value_, *connection_);
        out += pieces[i + 1];
    }
}

std::string Query::statementToSend() const {
    std::string out;
    appendStatementTo(out);
    return out;
}

void Query::open() {
    close();
    connection_->connect();  // text literals are escaped for the link's character set
    sendBuffer_.clear();
    appendStatementTo(sendBuffer_);
    ResultSet rows = connection_->openStatement(sendBuffer_);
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
    std::vector<FieldKind> kinds = resolveFieldKinds(*connection_, origins);

    result_ = std::move(rows);
    fieldNames_ = std::move(names);
    fieldKinds_ = std::move(kinds);
    rowCount_ = mysql_num_rows(result_.get());
    position_ = 0;
    fetchRow();
}

void Query::execute() {
    close();
    connection_->connect();
    sendBuffer_.clear();
    appendStatementTo(sendBuffer_);
    connection_->executeStatement(sendBuffer_);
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
    mysql_data_seek(result_.get(), 0);
    fetchRow();
}

void Query::next() {
    if (!result_ || position_ >= rowCount_) return;
    ++position_;
    // Past the last row the fields keep reading that row, as a cursor that stopped there.
    if (position_ < rowCount_) fetchRow();
}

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
    const char* data = row_ ? row_[at] : nullptr;
    const std::size_t length = data && lengths_ ? lengths_[at] : 0;
    return Field(fieldNames_[at], fieldKinds_[at], data, length, settings_);
}

Field Query::fieldByName(std::string_view name) const {
    const int index = fieldIndex(name);
    if (index < 0) throw Error(name_ + ": " + formatMessage("Campo '%s' não encontrado", name));
    return field(index);
}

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

Param& Query::paramByName(std::string_view name) {
    if (Param* param = findParam(name)) return *param;
    throw Error(name_ + ": " + formatMessage("Parameter '%s' not found", name));
}

Param* Query::findParam(std::string_view name) {
    for (Param& param : params_)
        if (values::equalsIgnoringCase(param.name(), name)) return &param;
    return nullptr;
}

}  // namespace db
