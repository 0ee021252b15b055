#include "db/ParamBinding.h"

#include <charconv>

#include "values/DateTime.h"

namespace db {

namespace {

// The literal appendLiteral writes for a floating value decides how the server reads it: digits
// alone are an integer, a point makes an exact decimal, an exponent a double; NAN and INF are no
// number to the server at all.
void bindFloatLiteral(BoundValue& out) {
    const std::string& text = out.scratch;
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (text.find_first_of("NI") != std::string::npos) {
        out.bindClass = BindClass::NotBindable;
    } else if (text.find('E') != std::string::npos) {
        out.bindClass = BindClass::Double;
        std::from_chars(first, last, out.real);
    } else if (text.find('.') != std::string::npos) {
        out.bindClass = BindClass::Decimal;
        out.bytes = text;
    } else {
        std::int64_t integer = 0;
        std::from_chars(first, last, integer);  // at most 15 digits: always fits
        out.bindClass = BindClass::Signed;
        out.integer = static_cast<std::uint64_t>(integer);
    }
}

// A date-time the server takes as such: a real calendar date, whole seconds (the text path drops
// the fraction too).
bool bindDateTime(double value, BoundValue& out) {
    const values::DateTimeParts parts = values::decodeDateTime(value);
    if (!values::isValidDate(parts.year, parts.month, parts.day)) return false;
    out.bindClass = BindClass::DateTime;
    out.dateTime = packDateTime({static_cast<unsigned>(parts.year), static_cast<unsigned>(parts.month),
                                 static_cast<unsigned>(parts.day), static_cast<unsigned>(parts.hour),
                                 static_cast<unsigned>(parts.minute), static_cast<unsigned>(parts.second)});
    return true;
}

}  // namespace

std::uint64_t packDateTime(const DateTimeFields& f) {
    return (((((std::uint64_t{f.year} * 16 + f.month) * 32 + f.day) * 32 + f.hour) * 64 + f.minute) * 64) + f.second;
}

DateTimeFields unpackDateTime(std::uint64_t packed) {
    DateTimeFields f;
    f.second = static_cast<unsigned>(packed % 64);
    packed /= 64;
    f.minute = static_cast<unsigned>(packed % 64);
    packed /= 64;
    f.hour = static_cast<unsigned>(packed % 32);
    packed /= 32;
    f.day = static_cast<unsigned>(packed % 32);
    packed /= 32;
    f.month = static_cast<unsigned>(packed % 16);
    f.year = static_cast<unsigned>(packed / 16);
    return f;
}

void bindParamValue(const ParamValue& value, const Connection& connection, BoundValue& out, bool intoDateColumn) {
    out.bytes = {};
    switch (value.kind) {
        case ParamValue::Kind::Unset:
            out.bindClass = BindClass::Null;
            return;
        case ParamValue::Kind::Text:
            if (intoDateColumn && value.text == "0000-00-00") {
                out.bindClass = BindClass::DateTime;
                out.dateTime = 0;
                return;
            }
            out.bindClass = BindClass::String;
            out.bytes = value.text;
            return;
        case ParamValue::Kind::Integer:
            out.bindClass = BindClass::Signed;
            out.integer = static_cast<std::uint64_t>(value.integer);
            return;
        case ParamValue::Kind::UnsignedInteger:
            out.bindClass = BindClass::Unsigned;
            out.integer = value.unsignedInteger;
            return;
        case ParamValue::Kind::Float:
            out.scratch.clear();
            appendLiteral(out.scratch, value, connection);
            bindFloatLiteral(out);
            return;
        case ParamValue::Kind::DateTime:
            if (intoDateColumn && bindDateTime(value.number, out)) return;
            // The literal is the quoted date-time text; the server gets the text.
            out.scratch.clear();
            appendLiteral(out.scratch, value, connection);
            out.bindClass = BindClass::String;
            out.bytes = std::string_view(out.scratch).substr(1, out.scratch.size() - 2);
            return;
    }
    out.bindClass = BindClass::NotBindable;
}

}  // namespace db
