#pragma once
// How a parameter value travels in a prepared statement so that the server stores exactly what
// the literal of the text path (appendLiteral) would make it store: quoted literals go as strings,
// an integer literal as a 64-bit integer, a literal with a point as a decimal, one with an
// exponent as a double. Into a DATE or DATETIME column a date-time, and the text '0000-00-00',
// go as the date-time they stand for: the server stores the same and warns the same (a time cut
// off a date included), without reading a text per value.

#include <cstdint>
#include <string>
#include <string_view>

#include "db/ParamValue.h"

namespace db {

class Connection;

enum class BindClass {
    Null,         // NULL
    String,       // bytes with their length: a quoted literal
    Signed,       // a signed 64-bit integer literal
    Unsigned,     // an unsigned 64-bit integer literal
    Decimal,      // the literal's text as an exact decimal (digits with a point)
    Double,       // a literal with an exponent: a floating value
    DateTime,     // a date-time, whole seconds, into a date column
    NotBindable,  // no value the server would take as the literal path writes it (NAN, INF)
};

struct BoundValue {
    BindClass bindClass = BindClass::Null;
    std::string_view bytes;     // String and Decimal: the value's own text or `scratch`
    std::uint64_t integer = 0;  // Signed (two's complement) and Unsigned
    double real = 0;            // Double
    std::uint64_t dateTime = 0; // DateTime, packed (packDateTime); 0 is the zero date
    std::string scratch;        // texts made for the value (date-times, decimals)
};

// Fills out for value. out.bytes may point into value, which must outlive that use; out's scratch
// buffer is reused, so a caller binding many values allocates rarely.
// intoDateColumn: the parameter's column is a DATE or DATETIME column.
void bindParamValue(const ParamValue& value, const Connection& connection, BoundValue& out, bool intoDateColumn = false);

// A date-time's parts in one number and back; all zero for the zero date.
struct DateTimeFields {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
std::uint64_t packDateTime(const DateTimeFields& fields);
DateTimeFields unpackDateTime(std::uint64_t packed);

}  // namespace db
