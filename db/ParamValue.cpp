/*
 * Setters that switch a parameter's kind, and the literal writing that reads it: appendLiteral
 * escapes only texts, through the connection, and hands every other kind to appendPlainLiteral,
 * which needs no link. Each non-text setter empties `text`, so only a Text value keeps bytes
 * there.
 */
#include "db/ParamValue.h"

#include <charconv>
#include <stdexcept>

#include "db/Connection.h"
#include "values/DateTime.h"
#include "values/FloatText.h"

namespace db {
void ParamValue::setText(std::string value) {
    kind = Kind::Text;
    text = std::move(value);
}

// assign copies into the string's existing room instead of replacing it with a new one.
void ParamValue::copyText(std::string_view value) {
    kind = Kind::Text;
    text.assign(value);
}

void ParamValue::setInteger(std::int64_t value) {
    kind = Kind::Integer;
    integer = value;
    text.clear();
}

void ParamValue::setUnsignedInteger(std::uint64_t value) {
    kind = Kind::UnsignedInteger;
    unsignedInteger = value;
    text.clear();
}

void ParamValue::setFloat(double value) {
    kind = Kind::Float;
    number = value;
    text.clear();
}

void ParamValue::setDateTime(double value) {
    kind = Kind::DateTime;
    number = value;
    text.clear();
}

void ParamValue::clear() {
    kind = Kind::Unset;
    text.clear();
}

void appendLiteral(std::string& out, const ParamValue& value, const Connection& connection) {
    // Only a text's escaping depends on the link's character set; every other literal is the same
    // on any link.
    if (value.kind != ParamValue::Kind::Text) {
        appendPlainLiteral(out, value);
        return;
    }
    out += '\'';
    connection.appendEscaped(out, value.text);
    out += '\'';
}

void appendPlainLiteral(std::string& out, const ParamValue& value) {
    switch (value.kind) {
        case ParamValue::Kind::Unset:
            out += "NULL";
            return;
        case ParamValue::Kind::Text:
            // Texts must go through appendLiteral, whose escaping needs the connection.
            throw std::logic_error("a text's literal is escaped for a link");
        case ParamValue::Kind::Integer: {
            // The longest 64-bit integer, "-9223372036854775808", is 20 characters, so the 24-byte
            // buffer always fits and to_chars cannot fail.
            char buffer[24];
            const auto result = std::to_chars(buffer, buffer + sizeof buffer, value.integer);
            out.append(buffer, result.ptr);
            return;
        }
        case ParamValue::Kind::UnsignedInteger: {
            // The largest unsigned 64-bit value has 20 digits, which fits the same 24 bytes.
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
