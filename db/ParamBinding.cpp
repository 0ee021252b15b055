#include "db/ParamBinding.h"

#include <charconv>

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

}  // namespace

void bindParamValue(const ParamValue& value, const Connection& connection, BoundValue& out) {
    out.bytes = {};
    switch (value.kind) {
        case ParamValue::Kind::Unset:
            out.bindClass = BindClass::Null;
            return;
        case ParamValue::Kind::Text:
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
