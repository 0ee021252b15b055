#pragma once
// A table reader: one statement's whole result brought to the client, with a cursor over its rows
// and each field read as its column's declared type asks. Field names are found ignoring case.
// The rows are the client's: they stay readable until the query is closed or opened again, whatever
// becomes of the link afterwards.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/Connection.h"
#include "db/Field.h"
#include "db/FieldKind.h"
#include "values/RegionalSettings.h"

namespace db {

class Query {
public:
    // Fields of this query read with these settings; they must outlive the query.
    Query(std::string name, Connection& connection, const values::RegionalSettings& settings);
    Query(const Query&) = delete;
    Query& operator=(const Query&) = delete;

    const std::string& name() const { return name_; }
    Connection& connection() const { return *connection_; }
    const values::RegionalSettings& settings() const { return settings_; }

    // Runs `statement` (a select or a show), connecting first if needed, and holds its rows with the
    // cursor on the first; closes what was open before. A statement that returns no rows leaves the
    // query closed. A refusal throws as Connection::openStatement does.
    void open(std::string_view statement);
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

private:
    void fetchRow();
    void checkPosition(int index) const;

    std::string name_;
    Connection* connection_;
    const values::RegionalSettings& settings_;

    ResultSet result_;
    std::vector<std::string> fieldNames_;
    std::vector<FieldKind> fieldKinds_;
    std::uint64_t rowCount_ = 0;
    std::uint64_t position_ = 0;       // index of the current row; == rowCount_ at the end
    char** row_ = nullptr;             // the current row's values
    unsigned long* lengths_ = nullptr; // and their byte lengths
};

}  // namespace db
