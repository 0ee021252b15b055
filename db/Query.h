#pragma once
// A query: a statement text kept as lines, the parameters that text defines, and when open the
// whole result on the client with a cursor. Field and parameter names are found ignoring case.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/Field.h"
#include "db/FieldKind.h"
#include "db/ParamValue.h"
#include "db/StatementText.h"
#include "values/RegionalSettings.h"

namespace db {

class Param {
public:
    explicit Param(std::string name) : name_(std::move(name)) {}
    const std::string& name() const { return name_; }
    const ParamValue& value() const { return value_; }
    ParamValue& value() { return value_; }

    void setText(std::string value);
    void setInteger(std::int64_t value);
    void setUnsignedInteger(std::uint64_t value);
    void setFloat(double value);
    void setDateTime(double value);
    void clear();  // never given a value: sent as NULL

private:
    friend class Query;
    std::string name_;
    ParamValue value_;
};

class Query {
public:
    // Fields of this query read with these settings; they must outlive the query.
    Query(std::string name, Connection& connection, const values::RegionalSettings& settings);
    ~Query();
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const std::string& name() const { return name_; }
    Connection& connection() const { return *connection_; }
    const values::RegionalSettings& settings() const { return settings_; }

    // Statement text. Every change closes the query and redefines its parameters; a parameter whose
    // name stays keeps its value. A bad marker throws as soon as the text is set.
    void clearSql();
    void addSql(const std::string& line);
    void setSql(const std::vector<std::string>& lines);
    const std::vector<std::string>& sqlLines() const { return lines_; }
    // The text as the lines make it: each line followed by CR LF.
    std::string sqlText() const;
    // What open or execute would send now, with the parameters' literals written in.
    std::string statementToSend() const;
    // The same appended to a caller's buffer, so a caller that sends many statements (or gathers
    // several into one) reuses its memory.
    void appendStatementTo(std::string& out) const;

    void open();     // connects first if needed; cursor on the first row
    void execute();  // closes first if open; connects first if needed
    void close();
    bool isOpen() const { return result_ ? true : false; }

    void first();
    void next();
    bool eof() const;
    int recordCount() const;

    int fieldCount() const;
    // Throws "<query>: Campo '<name>' não encontrado" when there is no such field.
    Field fieldByName(std::string_view name) const;
    Field field(int index) const;
    int fieldIndex(std::string_view name) const;  // -1 when there is no such field
    const std::string& fieldName(int index) const;
    FieldKind fieldKind(int index) const;

    const std::vector<Param>& params() const { return params_; }
    // Throws "<query>: Parameter '<name>' not found" when the text defines no such parameter.
    Param& paramByName(std::string_view name);
    Param* findParam(std::string_view name);  // nullptr when there is no such parameter

private:
    friend class Connection;
    void textChanged();
    void fetchRow();
    void checkPosition(int index) const;

    std::string name_;
    Connection* connection_;
    const values::RegionalSettings& settings_;
    std::vector<std::string> lines_;
    ParsedStatement parsed_;
    bool textValid_ = true;            // false after a text with a bad marker: sending it fails again
    std::string sendBuffer_;           // kept between executes, so a row's statement reuses its memory
    std::vector<Param> params_;

    ResultSet result_;
    std::vector<std::string> fieldNames_;
    std::vector<FieldKind> fieldKinds_;
    std::uint64_t rowCount_ = 0;
    std::uint64_t position_ = 0;       // index of the current row; == rowCount_ at the end
    char** row_ = nullptr;             // the current row's values
    unsigned long* lengths_ = nullptr; // and their byte lengths
};

}  // namespace db
