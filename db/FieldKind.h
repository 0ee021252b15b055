#pragma once
// The kind of a result column decides how its values read. For a query that selects from a table it
// follows the column's declared type there; SHOW results and computed columns are plain text.

#include <string>
#include <vector>

namespace db {

class Connection;

// ExactNumber: a DECIMAL with a fraction (or unsigned), whose text keeps every digit; Bits: a BIT
// column, whose bytes (most significant first) are an unsigned number.
enum class FieldKind { Integer, LargeInteger, Floating, ExactNumber, Bits, Date, Time, DateTime, Text, YesNo, Raw };

// The kind for a declared type text as "show fields from" lists it (int(11), int(10) unsigned,
// decimal(10,2), enum('Y','N'), uuid ...). A type the program does not know throws db::Error.
FieldKind fieldKindFromDeclaredType(const std::string& typeText);

// Where a result column comes from, as the client library reports it.
struct FieldOrigin {
    std::string database;  // empty for computed columns
    std::string table;     // the real table (not an alias); empty for computed columns
    std::string column;    // the real column name
};

// One kind per result column. Columns of a real table get the kind of their declared type, asked
// of the server once per table; everything else is Text. Throws db::Error when a declared type
// cannot be read, so that opening such a query fails.
std::vector<FieldKind> resolveFieldKinds(Connection& connection, const std::vector<FieldOrigin>& origins);

}  // namespace db
