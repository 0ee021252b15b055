#pragma once
// A destination column's declared type, as the catalog lists it ("int(11)", "datetime(6)",
// "enum('Y','N')"), read once into everything the column rules, the server's date forms and the
// plan ask of it.

#include <string>
#include <string_view>

#include "db/ParamBinding.h"

namespace conversion {

// One of four kinds, by prefix of the ASCII-lowercased type text, first match wins: "date",
// "int", "tinyint" (integer), "float", "double" (decimal), else text. So smallint, bigint and
// decimal(10,2) are text.
enum class DestinationKind { Date, Integer, Decimal, Text };

// The server's own types among those of the text kind that take some values their own way: a
// date or time in the server's form, a number rather than its text.
enum class ServerType { None, Timestamp, Time, Year, Bit };

struct DeclaredType {
    std::string text;  // as the catalog lists it
    DestinationKind kind = DestinationKind::Text;
    // Number columns that the prefixes leave to the text kind: smallint, mediumint, bigint,
    // decimal, numeric, fixed, real. A floating source value goes to them with a point, whatever
    // the user's decimal symbol: the server would cut "12,5" to 12 and lose the fraction.
    bool numberText = false;
    ServerType serverType = ServerType::None;  // timestamp, time, year or bit, by prefix
    // The digits of a second's fraction that a datetime(n), timestamp(n) or time(n) column holds
    // (at most 6); 0 for every other type.
    int fractionDigits = 0;

    // What the insert's parameter may know of the column's type (see db/ParamBinding.h): DATE and
    // DATETIME, TIME, FLOAT and DOUBLE; Other for the rest.
    db::ColumnType parameterType() const;
    // A TIMESTAMP column keeps a source TIMESTAMP's instant rather than its wall clock (see
    // TimestampInstants.h).
    bool keepsInstant() const { return serverType == ServerType::Timestamp; }
};

DeclaredType declaredType(std::string_view text);

}  // namespace conversion
