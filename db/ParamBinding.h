#pragma once
// How a parameter value travels in a prepared statement so that the server stores exactly what
// the literal of the text path (appendLiteral) would make it store: quoted literals go as strings,
// an integer literal as a 64-bit integer, a literal with a point as a decimal, one with an
// exponent as a double.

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
    NotBindable,  // no value the server would take as the literal path writes it (NAN, INF)
};

struct BoundValue {
    BindClass bindClass = BindClass::Null;
    std::string_view bytes;     // String and Decimal: the value's own text or `scratch`
    std::uint64_t integer = 0;  // Signed (two's complement) and Unsigned
    double real = 0;            // Double
    std::string scratch;        // texts made for the value (date-times, decimals)
};

// Fills out for value. out.bytes may point into value, which must outlive that use; out's scratch
// buffer is reused, so a caller binding many values allocates rarely.
void bindParamValue(const ParamValue& value, const Connection& connection, BoundValue& out);

}  // namespace db
