#pragma once
// How a parameter value travels in a prepared statement so that the server stores exactly what
// the literal of the text path (appendLiteral) would make it store: quoted literals go as strings,
// an integer literal as a 64-bit integer, a literal with a point as a decimal, one with an
// exponent as a double. Some values go as what they stand for into a column of the matching
// type, where the server then stores the same and warns the same (a time cut off a date, a number
// out of a FLOAT's range) without reading a text per value: into DATE and DATETIME a date-time
// and the text '0000-00-00'; into TIME a text of the form [-]h:mm:ss within the type's range;
// into FLOAT and DOUBLE a text of the form [-]digits[.digits].

#include <cstdint>
#include <string>
#include <string_view>

#include "db/ParamValue.h"

namespace db {

enum class BindClass {
    Null,         // NULL
    String,       // bytes with their length: a quoted literal
    Signed,       // a signed 64-bit integer literal
    Unsigned,     // an unsigned 64-bit integer literal
    Decimal,      // the literal's text as an exact decimal (digits with a point)
    Double,       // a literal with an exponent: a floating value
    DateTime,     // a date-time, whole seconds, into a DATE or DATETIME column
    Time,         // a time of day or duration, whole seconds, into a TIME column
    NotBindable,  // no value the server would take as the literal path writes it (NAN, INF)
};

struct BoundValue {
    BindClass bindClass = BindClass::Null;
    std::string_view bytes;     // String and Decimal: the value's own text or `scratch`
    std::uint64_t integer = 0;  // Signed (two's complement) and Unsigned
    double real = 0;            // Double
    std::uint64_t dateTime = 0; // DateTime, packed (packDateTime); 0 is the zero date. Time: the
                                // seconds, and 1 << 63 when negative
    std::string scratch;        // texts made for the value (date-times, decimals)
};

// Fills out for value. out.bytes may point into value, which must outlive that use; out's scratch
// buffer is reused, so a caller binding many values allocates rarely.
// The kinds of column some values travel into as what they stand for.
enum class ColumnType {
    Other,
    Date,      // DATE, DATETIME
    Time,      // TIME
    Floating,  // FLOAT, DOUBLE
};

// Needs no link: a value's text goes as it is, and the literals of the other kinds are no texts.
void bindParamValue(const ParamValue& value, BoundValue& out, ColumnType column = ColumnType::Other);

// A date-time's parts in one number and back; all zero for the zero date.
struct DateTimeFields {
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
std::uint64_t packDateTime(const DateTimeFields& fields);
DateTimeFields unpackDateTime(std::uint64_t packed);

}  // namespace db
