#include "db/ParamValue.h"

#include <charconv>

#include "db/Connection.h"
#include "values/DateTime.h"
#include "values/FloatText.h"

namespace db {


void appendLiteral(std::string& out, const ParamValue& value, const Connection& connection) {
    switch (value.kind) {
        case ParamValue::Kind::Unset:
            out += "NULL";
            return;
        case ParamValue::Kind::Text:
            out += '\'';
            connection.appendEscaped(out, value.text);
            out += '\'';
            return;
        case ParamValue::Kind::Integer: {
            char buffer[24];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.integer);
            out.append(buffer, result.ptr);
            return;
        }
        case ParamValue::Kind::UnsignedInteger: {
            char buffer[24];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.unsignedInteger);
            out.append(buffer, result.ptr);
            return;
        }
        case ParamValue::Kind::Float:
            // The server reads "." whatever the user's decimal symbol is.
            out += values::floatToGeneralText(value.number, ".");
            return;
        case ParamValue::Kind::DateTime: {
            // Whole seconds: the fraction of a second is dropped, not rounded into the seconds.
            const values::DateTimeParts parts = values::decodeDateTime(value.number);
            out += '\'';
            values::appendServerDateTime(out, parts);
            out += '\'';
            return;
        }
    }
}

}  // namespace db
